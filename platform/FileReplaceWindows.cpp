// How a new output takes its target's place on Windows: the replacement
// policy of FileReplace.cpp, rule for rule, with the system's own means.
//
//  1. A folder at the target is refused before anything is written, with
//     the output's create error for "access denied", which is what Windows
//     gives for a folder opened as a file.
//  2. An existing target must be one the user may write: not read-only, and
//     open for writing (never truncated) before the output starts; a target
//     that another program holds open without letting others write fails
//     too ("I/O error 32"), as a plain rewrite would. The target stays as
//     it is.
//  3. The contents are made in a temporary ".meshferry-xxxxxx" in the
//     target's folder, marked for deletion while it is written, so that the
//     system removes it when the process ends by any means (Ctrl-C, a kill).
//     The first output of any later run into that folder removes one that is
//     an hour old (a power cut).
//  4. A new file gets its name by MoveFileExW without replacing: it fails if
//     a file appeared meanwhile, and the caller asks again or keeps it.
//  5. An existing file with one name is replaced with ReplaceFileW, which
//     keeps its attributes, security (owner and access) and creation time.
//  6. A file with several hard links, or one in a folder where no temporary
//     can be created, is rewritten in place, only from the complete contents
//     (made in the system's temporary folder when the target's allows none):
//     its space is reserved first, so a full disk fails before the first byte
//     changes; then the contents are copied over it and the file cut to
//     their length, with Ctrl-C held back until the copy is done.
//  7. Durability: FlushFileBuffers before the contents take the place, and
//     the move is written through.

#include <algorithm>
#include <mutex>
#include <random>
#include <shared_mutex>
#include <stdexcept>
#include <vector>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileWindows.h"
#include "platform/StaleTemporaries.h"
#include "platform/WideText.h"

namespace meshferry {

namespace {

constexpr wchar_t kTemporaryPrefix[] = L".meshferry-";
constexpr std::size_t kTemporaryNameLength = std::size(kTemporaryPrefix) - 1 + 6;
// In the 100-nanosecond steps of a FILETIME.
constexpr ULONGLONG kStaleAfter = 60ull * 60 * 10'000'000;

// The folder part of an absolute system path, with its last backslash.
std::wstring FolderOf(const std::wstring& Path) {
  const std::wstring::size_type Slash = Path.find_last_of(L"\\/");
  return Slash == std::wstring::npos ? std::wstring() : Path.substr(0, Slash + 1);
}

// Whether the system removes the file when its last handle closes.
bool MarkForDeletion(HANDLE File, bool Delete) {
  FILE_DISPOSITION_INFO Disposition{};
  Disposition.DeleteFile = Delete ? TRUE : FALSE;
  return ::SetFileInformationByHandle(File, FileDispositionInfo, &Disposition, sizeof Disposition) != 0;
}

// Opened without truncating: opening only proves the right to write.
THandle OpenForWriting(const std::wstring& Path) {
  return THandle(::CreateFileW(Path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
}

ULONGLONG Ticks(const FILETIME& Time) { return (ULONGLONG(Time.dwHighDateTime) << 32) | Time.dwLowDateTime; }

// Temporaries of ours that a process left when the power went: files with
// our prefix, untouched for an hour (a live one is written to all the time).
void RemoveStaleTemporaries(const std::wstring& Folder) {
  if (!FirstSweepOf(Utf8FromWide(Folder))) return;
  WIN32_FIND_DATAW Found;
  HANDLE Search = ::FindFirstFileW((Folder + kTemporaryPrefix + L"*").c_str(), &Found);
  if (Search == INVALID_HANDLE_VALUE) return;
  FILETIME Now;
  ::GetSystemTimeAsFileTime(&Now);
  do {
    if (!(Found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && std::wcslen(Found.cFileName) == kTemporaryNameLength &&
        Ticks(Found.ftLastWriteTime) + kStaleAfter < Ticks(Now))
      ::DeleteFileW((Folder + Found.cFileName).c_str());
  } while (::FindNextFileW(Search, &Found));
  ::FindClose(Search);
}

// A new temporary in Folder, open for reading and writing and marked for
// deletion; an invalid handle with the error set when none can be made.
THandle CreateTemporary(const std::wstring& Folder, std::wstring& Name) {
  // Letters of one case: names that differ only in case are the same here.
  constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 Random{std::random_device{}()};
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    Name = Folder + kTemporaryPrefix;
    for (int I = 0; I < 6; ++I) Name += kLetters[Random() % (std::size(kLetters) - 1)];
    THandle File(::CreateFileW(Name.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (File) {
      // Where the file system cannot do this, Discard still removes it.
      MarkForDeletion(File.Get(), true);
      return File;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) break;
  }
  Name.clear();
  return THandle();
}

// The number of names the file has; 1 when the system cannot tell.
DWORD LinkCount(const std::wstring& Path) {
  THandle File(::CreateFileW(Path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  BY_HANDLE_FILE_INFORMATION Info;
  if (!File || !::GetFileInformationByHandle(File.Get(), &Info)) return 1;
  return Info.nNumberOfLinks;
}

// The lock that every copy in place shares and the console handler takes alone.
std::shared_mutex& InPlaceCopies() {
  static std::shared_mutex Copies;
  return Copies;
}

}  // namespace

BOOL WINAPI WaitForInPlaceCopies(DWORD Event) {
  (void)Event;
  const std::unique_lock<std::shared_mutex> NoCopyUnderWay(InPlaceCopies());
  return FALSE;  // not handled: the next handler, or the system's, ends the process
}

std::shared_lock<std::shared_mutex> UninterruptedCopy() {
  static std::once_flag Installed;
  std::call_once(Installed, [] { ::SetConsoleCtrlHandler(WaitForInPlaceCopies, TRUE); });
  return std::shared_lock<std::shared_mutex>(InPlaceCopies());
}

struct TAtomicOutputFile::TState {
  std::string Path;     // as given, for messages
  std::wstring Target;  // as the system takes it
  std::wstring Folder;
  CreateErrors Style = CreateErrors::InOut;
  // Open while the contents are written; closed when they are complete.
  THandle Contents;
  // The temporary's name, until it has taken the target's place.
  std::wstring ContentsName;
  // The contents are outside the target's folder: only an in-place rewrite can commit them.
  bool InPlaceOnly = false;
  bool Complete = false;
  bool Committed = false;
  // Flushed since the last write: a second flush would only wait again.
  bool ContentsSynced = false;

  // Failures of the target name the target, with the reason in words.
  [[noreturn]] void RaiseCreate(DWORD Failure) const {
    if (Style == CreateErrors::CannotCreate) throw Error(OpenErrorText("create", static_cast<int>(Failure), Path));
    RaiseInOut(Failure);
  }
  [[noreturn]] void RaiseInOut(DWORD Failure) const { meshferry::RaiseInOut(Failure, Path); }

  // The target's attributes; INVALID_FILE_ATTRIBUTES when there is none.
  DWORD TargetAttributes() const {
    const DWORD Attributes = ::GetFileAttributesW(Target.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES) {
      const DWORD Failure = ::GetLastError();
      if (Failure != ERROR_FILE_NOT_FOUND && Failure != ERROR_PATH_NOT_FOUND) RaiseCreate(Failure);
    }
    return Attributes;
  }

  // A folder is never replaced; what Windows gives for opening one as a file.
  void RefuseFolder(DWORD Attributes) const {
    if (Attributes & FILE_ATTRIBUTE_DIRECTORY) RaiseCreate(ERROR_ACCESS_DENIED);
  }

  // Refuses an existing target that a plain rewrite could not write.
  void RefuseUnwritable(DWORD Attributes) const {
    RefuseFolder(Attributes);
    // What Windows itself refuses to open for writing; checked here as well,
    // since an administrator's Wine would not.
    if (Attributes & FILE_ATTRIBUTE_READONLY) RaiseCreate(ERROR_ACCESS_DENIED);
    if (!OpenForWriting(Target)) RaiseCreate(::GetLastError());
  }

  void Start();
  void Finish();
  bool PutInPlace(bool MayReplace);
  void HoldAgain();
  bool MoveNewFile();
  void Replace();
  void RewriteInPlace();
  void Discard() noexcept;
};

void TAtomicOutputFile::TState::Start() {
  const DWORD Attributes = TargetAttributes();
  const bool TargetExists = Attributes != INVALID_FILE_ATTRIBUTES;
  if (TargetExists) RefuseUnwritable(Attributes);
  RemoveStaleTemporaries(Folder);
  Contents = CreateTemporary(Folder, ContentsName);
  if (Contents) return;
  // No temporary in the folder (closed to the user, full): a file that the
  // user may write is still rewritten in place, as a plain rewrite would.
  const DWORD Failure = ::GetLastError();
  if (!TargetExists) RaiseCreate(Failure);
  wchar_t Scratch[MAX_PATH + 1];
  const DWORD Length = ::GetTempPathW(MAX_PATH + 1, Scratch);
  if (Length == 0 || Length > MAX_PATH) RaiseCreate(Failure);
  Contents = CreateTemporary(std::wstring(Scratch, Length), ContentsName);
  if (!Contents) RaiseCreate(Failure);
  InPlaceOnly = true;
}

// Flushes the complete contents and lets go of them, so that the system can
// move them; from here on only their name holds them, and Discard removes it.
void TAtomicOutputFile::TState::Finish() {
  if (Complete) return;
  if (!ContentsSynced && !::FlushFileBuffers(Contents.Get())) RaiseInOut(::GetLastError());
  // Should this fail, the file goes with its handle and the move reports it.
  MarkForDeletion(Contents.Get(), false);
  Contents.Reset();
  Complete = true;
}

// False when a file appeared at the target meanwhile.
bool TAtomicOutputFile::TState::MoveNewFile() {
  if (::MoveFileExW(ContentsName.c_str(), Target.c_str(), MOVEFILE_WRITE_THROUGH)) {
    ContentsName.clear();
    return true;
  }
  const DWORD Failure = ::GetLastError();
  if (Failure == ERROR_ALREADY_EXISTS || Failure == ERROR_FILE_EXISTS) return false;
  RaiseCreate(Failure);
}

void TAtomicOutputFile::TState::Replace() {
  const DWORD Attributes = ::GetFileAttributesW(Target.c_str());
  if (::ReplaceFileW(Target.c_str(), ContentsName.c_str(), nullptr,
                     REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
    // Not every implementation carries the attributes over (Wine's does
    // not); the replaced file keeps them all the same.
    if (::GetFileAttributesW(Target.c_str()) != Attributes) ::SetFileAttributesW(Target.c_str(), Attributes);
    ContentsName.clear();
    return;
  }
  // Only when the target is gone by now, or was moved away while the
  // contents could not follow, is a plain move the right thing to do.
  const DWORD Failure = ::GetLastError();
  if (Failure != ERROR_FILE_NOT_FOUND && Failure != ERROR_UNABLE_TO_MOVE_REPLACEMENT) RaiseInOut(Failure);
  if (!::MoveFileExW(ContentsName.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    RaiseInOut(::GetLastError());
  ContentsName.clear();
}

void TAtomicOutputFile::TState::RewriteInPlace() {
  THandle Out = OpenForWriting(Target);
  if (!Out) RaiseCreate(::GetLastError());
  THandle In(::CreateFileW(ContentsName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  LARGE_INTEGER Size;
  if (!In || !::GetFileSizeEx(In.Get(), &Size)) RaiseInOut(::GetLastError());
  FILE_ALLOCATION_INFO Reserve{};
  Reserve.AllocationSize = Size;
  if (!::SetFileInformationByHandle(Out.Get(), FileAllocationInfo, &Reserve, sizeof Reserve)) {
    const DWORD Failure = ::GetLastError();
    if (Failure == ERROR_DISK_FULL || Failure == ERROR_HANDLE_DISK_FULL) RaiseInOut(Failure);
  }
  std::vector<char> Buffer(1 << 20);
  // From the first byte changed to the last, Ctrl-C waits (Commit holds it).
  for (LONGLONG At = 0; At < Size.QuadPart;) {
    DWORD Got = 0;
    if (!::ReadFile(In.Get(), Buffer.data(), static_cast<DWORD>(Buffer.size()), &Got, nullptr)) {
      RaiseInOut(::GetLastError());
    }
    if (Got == 0) RaiseInOut(ERROR_HANDLE_EOF);
    for (DWORD Done = 0; Done < Got;) {
      DWORD Put = 0;
      if (!::WriteFile(Out.Get(), Buffer.data() + Done, Got - Done, &Put, nullptr)) RaiseInOut(::GetLastError());
      if (Put == 0) RaiseInOut(ERROR_DISK_FULL);
      Done += Put;
    }
    At += Got;
  }
  if (!::SetEndOfFile(Out.Get()) || !::FlushFileBuffers(Out.Get())) RaiseInOut(::GetLastError());
}

void TAtomicOutputFile::TState::Discard() noexcept {
  Contents.Reset();
  // Usually gone with its handle already; this is for file systems that
  // cannot delete on close, and for contents that were complete.
  if (!ContentsName.empty()) ::DeleteFileW(ContentsName.c_str());
  ContentsName.clear();
}

// Windows has no openat: the path is given to the system whole, as before;
// the folders of a recursive run are checked as they are made
// (FolderHandleWindows.cpp).
TAtomicOutputFile::TAtomicOutputFile(const TOutputPath& Where, CreateErrors Style, Temporary Kind)
    : State_(std::make_unique<TState>()) {
  // Every temporary here is a named one that the system deletes on its own.
  (void)Kind;
  const std::string& Path = Where.Shown;
  State_->Path = Path;
  State_->Target = SystemPath(Path);
  State_->Folder = FolderOf(State_->Target);
  State_->Style = Style;
  State_->Start();
}

TAtomicOutputFile::~TAtomicOutputFile() { State_->Discard(); }

void TAtomicOutputFile::Write(const void* Data, std::size_t Count) {
  State_->ContentsSynced = false;
  const auto* Bytes = static_cast<const char*>(Data);
  while (Count > 0) {
    const auto Ask = static_cast<DWORD>(std::min<std::size_t>(Count, 1u << 30));
    DWORD Put = 0;
    if (!::WriteFile(State_->Contents.Get(), Bytes, Ask, &Put, nullptr)) State_->RaiseInOut(::GetLastError());
    if (Put == 0) State_->RaiseInOut(ERROR_DISK_FULL);
    Bytes += Put;
    Count -= Put;
  }
}

void TAtomicOutputFile::SyncContents() {
  TState& S = *State_;
  if (S.Contents && !S.ContentsSynced && !::FlushFileBuffers(S.Contents.Get())) S.RaiseInOut(::GetLastError());
  S.ContentsSynced = true;
}

// The system writes the contents out on its own; FlushFileBuffers waits.
void TAtomicOutputFile::StartFlush() {}

// Every move is written through: no folder is left to flush.
void TFolderFlushes::Add(const std::string&, int) {}
void TFolderFlushes::Flush() noexcept { Folders_.clear(); }

// Later has nothing to do here (see TFolderFlushes::Flush).
// Files on Windows take no memory page by page as they are written.
bool TAtomicOutputFile::PrepareRoom(std::size_t, std::size_t) { return false; }

// False when a file is at the target and MayReplace is not given.
bool TAtomicOutputFile::TState::PutInPlace(bool MayReplace) {
  for (;;) {
    const DWORD Attributes = TargetAttributes();
    if (Attributes == INVALID_FILE_ATTRIBUTES) {
      if (InPlaceOnly) RaiseCreate(ERROR_FILE_NOT_FOUND);
      if (!MoveNewFile()) continue;  // judged again as an existing file
      return true;
    }
    RefuseFolder(Attributes);
    if (!MayReplace) return false;
    // A file that took the place of the one there at the start must prove
    // the right to write too.
    RefuseUnwritable(Attributes);
    if (!InPlaceOnly && LinkCount(Target) == 1) {
      Replace();
    } else {
      RewriteInPlace();
    }
    return true;
  }
}

// The complete contents wait for an answer: held open and marked for
// deletion again, so that the end of the process meanwhile removes them.
void TAtomicOutputFile::TState::HoldAgain() {
  Contents = THandle(::CreateFileW(ContentsName.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!Contents) return;  // still named; Discard removes them
  MarkForDeletion(Contents.Get(), true);
  Complete = false;
  ContentsSynced = true;
}

bool TAtomicOutputFile::Commit(bool MayReplace, TFolderFlushes* Later) {
  (void)Later;
  TState& S = *State_;
  if (S.Committed) throw std::logic_error("TAtomicOutputFile committed twice");
  // Once Finish lets go of the contents' handle, only their name holds them:
  // Ctrl-C waits from there until they have the target's name, are held
  // again or are removed, so that the end of the process leaves no named
  // temporary behind, and until a copy in place is done.
  const auto Uninterrupted = UninterruptedCopy();
  try {
    S.Finish();
    if (!S.PutInPlace(MayReplace)) {
      S.HoldAgain();
      return false;
    }
  } catch (...) {
    S.Discard();
    throw;
  }
  S.Committed = true;
  S.Discard();
  return true;
}

}  // namespace meshferry
