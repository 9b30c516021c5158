// File access on Windows, with the interface and the messages of the POSIX
// side (File.cpp). Paths arrive as UTF-8 and are opened by their UTF-16 form,
// so any name works; the error numbers in messages are Windows' own codes, as
// the old program printed them.
//
// The rules of writing a file, the same on both sides:
// - A folder in the output's place, or an existing file that may not be
//   written (read-only, denied, held open by another program), is refused
//   before anything is written, with the error a plain rewrite would give.
// - The new contents go to a temporary in the target's folder, which the
//   system deletes by itself should the process end before Commit (Ctrl-C,
//   a kill): nothing is left behind.
// - Commit flushes the contents to disk and puts them in place in one step:
//   ReplaceFileW over an existing file, which keeps its attributes, security
//   and creation time; MoveFileExW, written through, for a new one.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <random>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/WideText.h"

namespace meshferry {

namespace {

// The absolute form of Path, empty when the system cannot give one.
std::wstring FullPath(const std::string& Path) {
  const std::wstring Given = WideFromUtf8(Path);
  std::wstring Full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD Length = ::GetFullPathNameW(Given.c_str(), static_cast<DWORD>(Full.size()), Full.data(), nullptr);
    if (Length == 0) return {};
    if (Length < Full.size()) {
      Full.resize(Length);
      return Full;
    }
    Full.resize(Length);
  }
}

bool StartsWith(std::wstring_view Text, std::wstring_view Prefix) { return Text.substr(0, Prefix.size()) == Prefix; }

// Path as the wide file functions take it: absolute, and beyond the classic
// length limit given the prefix that lifts it.
std::wstring SystemPath(const std::string& Path) {
  std::wstring Full = FullPath(Path);
  if (Full.empty()) return WideFromUtf8(Path);
  // Room for a short name inside, as the classic limit counts it.
  constexpr std::size_t kClassicLimit = MAX_PATH - 12;
  if (Full.size() < kClassicLimit || StartsWith(Full, L"\\\\?\\")) return Full;
  if (StartsWith(Full, L"\\\\")) return L"\\\\?\\UNC\\" + Full.substr(2);
  return L"\\\\?\\" + Full;
}

HANDLE NativeHandle(int Descriptor) { return reinterpret_cast<HANDLE>(::_get_osfhandle(Descriptor)); }

// A run-time descriptor owning Handle, so the shared interface keeps its int.
int DescriptorOf(HANDLE Handle, int Flags) {
  const int Descriptor = ::_open_osfhandle(reinterpret_cast<intptr_t>(Handle), Flags | _O_BINARY);
  if (Descriptor < 0) {
    ::CloseHandle(Handle);
    ::SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return Descriptor;
}

[[noreturn]] void RaiseInOut(DWORD Code) { throw Error(InOutErrorText(static_cast<int>(Code))); }

// Whether the system removes the file when its last handle closes.
bool MarkForDeletion(HANDLE File, bool Delete) {
  FILE_DISPOSITION_INFO Disposition{};
  Disposition.DeleteFile = Delete ? TRUE : FALSE;
  return ::SetFileInformationByHandle(File, FileDispositionInfo, &Disposition, sizeof Disposition) != 0;
}

// Why a plain rewrite of Target would fail, or 0 when it would not.
DWORD RefusalOfTarget(const std::wstring& Target) {
  const DWORD Attributes = ::GetFileAttributesW(Target.c_str());
  if (Attributes == INVALID_FILE_ATTRIBUTES) return 0;  // a new file; its folder is tried next
  // What Windows itself refuses to open for writing; checked here as well,
  // since an administrator's Wine would not.
  if (Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
  HANDLE Probe = ::CreateFileW(Target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (Probe == INVALID_HANDLE_VALUE) return ::GetLastError();
  ::CloseHandle(Probe);
  return 0;
}

// The folder part of an absolute system path, with its last backslash.
std::wstring FolderOf(const std::wstring& Path) {
  const std::wstring::size_type Slash = Path.find_last_of(L"\\/");
  return Slash == std::wstring::npos ? std::wstring() : Path.substr(0, Slash + 1);
}

// A new temporary ".meshferry-XXXXXX" in Folder, open for writing and marked
// for deletion, or INVALID_HANDLE_VALUE with the error set.
HANDLE CreateTemporary(const std::wstring& Folder, std::wstring& TempPath) {
  constexpr wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
  std::mt19937 Random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> Pick(0, std::size(kLetters) - 2);
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    TempPath = Folder + L".meshferry-";
    for (int I = 0; I < 6; ++I) TempPath += kLetters[Pick(Random)];
    HANDLE File = ::CreateFileW(TempPath.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (File != INVALID_HANDLE_VALUE) {
      // Where the file system cannot do this, Discard still removes it.
      MarkForDeletion(File, true);
      return File;
    }
    if (::GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Puts the finished Temp in Target's place in one step.
bool PutInPlace(const std::wstring& Temp, const std::wstring& Target) {
  const DWORD Attributes = ::GetFileAttributesW(Target.c_str());
  if (Attributes != INVALID_FILE_ATTRIBUTES) {
    if (::ReplaceFileW(Target.c_str(), Temp.c_str(), nullptr,
                       REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
      // Not every implementation carries the attributes over (Wine's does
      // not); the replaced file keeps them all the same.
      if (::GetFileAttributesW(Target.c_str()) != Attributes) ::SetFileAttributesW(Target.c_str(), Attributes);
      return true;
    }
    // Only when the target is already gone, or could not be kept while the
    // contents moved, is the plain move below the right thing to do.
    const DWORD Failure = ::GetLastError();
    if (Failure != ERROR_FILE_NOT_FOUND && Failure != ERROR_UNABLE_TO_MOVE_REPLACEMENT) return false;
  }
  return ::MoveFileExW(Temp.c_str(), Target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

std::string AbsolutePath(const std::string& Path) {
  const std::wstring Full = FullPath(Path);
  return Full.empty() ? Path : Utf8FromWide(Full);
}

std::string SystemErrorText(int ErrorNumber) {
  wchar_t* Buffer = nullptr;
  const DWORD Length = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
      static_cast<DWORD>(ErrorNumber), 0, reinterpret_cast<wchar_t*>(&Buffer), 0, nullptr);
  if (Length == 0) return "Unknown error " + std::to_string(ErrorNumber);
  std::wstring Text(Buffer, Length);
  ::LocalFree(Buffer);
  // The system's texts end in a full stop and a line break; the message
  // that quotes one goes on after it, so both go, as the old program did.
  while (!Text.empty() && (Text.back() <= L' ' || Text.back() == L'.')) Text.pop_back();
  return Utf8FromWide(Text);
}

bool FileExists(const std::string& Path) {
  const DWORD Attributes = ::GetFileAttributesW(SystemPath(Path).c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string InOutErrorText(int ErrorNumber) {
  switch (ErrorNumber) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return "File access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(ErrorNumber);
  }
}

// --- TInputFile -------------------------------------------------------------

TInputFile::TInputFile(const std::string& Path) : Path_(Path) {
  // Others may read the file meanwhile, not write it: a file that another
  // program holds open for writing is refused, as the old program did.
  HANDLE File = ::CreateFileW(SystemPath(Path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (File != INVALID_HANDLE_VALUE) Fd_ = DescriptorOf(File, _O_RDONLY);
  if (Fd_ < 0) {
    const DWORD Failure = ::GetLastError();
    throw Error("Cannot open file \"" + AbsolutePath(Path) + "\". " + SystemErrorText(static_cast<int>(Failure)));
  }
}

TInputFile::~TInputFile() {
  if (Fd_ >= 0) ::_close(Fd_);
}

std::uint64_t TInputFile::Size() const {
  LARGE_INTEGER Size;
  if (!::GetFileSizeEx(NativeHandle(Fd_), &Size)) RaiseInOut(::GetLastError());
  return static_cast<std::uint64_t>(Size.QuadPart);
}

std::size_t TInputFile::Read(void* Buffer, std::size_t Count) {
  auto* Out = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const auto Ask = static_cast<DWORD>(std::min<std::size_t>(Count - Done, 1u << 30));
    DWORD Got = 0;
    if (!::ReadFile(NativeHandle(Fd_), Out + Done, Ask, &Got, nullptr)) {
      const DWORD Failure = ::GetLastError();
      if (Failure == ERROR_BROKEN_PIPE || Failure == ERROR_HANDLE_EOF) break;
      RaiseInOut(Failure);
    }
    if (Got == 0) break;
    Done += Got;
  }
  return Done;
}

std::string TInputFile::ReadAll() {
  LARGE_INTEGER Here{};
  const LARGE_INTEGER Zero{};
  ::SetFilePointerEx(NativeHandle(Fd_), Zero, &Here, FILE_CURRENT);
  const std::uint64_t Total = Size();
  const auto Position = static_cast<std::uint64_t>(Here.QuadPart);
  std::string Text;
  try {
    Text.resize(static_cast<std::size_t>(Position < Total ? Total - Position : 0));
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
  Text.resize(Read(Text.data(), Text.size()));
  // A file that grew since its size was taken keeps being read.
  char Chunk[65536];
  for (std::size_t Got; (Got = Read(Chunk, sizeof Chunk)) > 0;) Text.append(Chunk, Got);
  return Text;
}

// --- TFileContents ----------------------------------------------------------

// Read, never mapped: a mapped file that another program cuts short would
// fault in the middle of parsing.
TFileContents::TFileContents(const std::string& Path) { Read_ = TInputFile(Path).ReadAll(); }

TFileContents::~TFileContents() = default;

// --- TAtomicOutputFile ------------------------------------------------------

TAtomicOutputFile::TAtomicOutputFile(const std::string& Path, CreateErrors Style) : Path_(Path) {
  const std::wstring Target = SystemPath(Path);
  DWORD Failure = RefusalOfTarget(Target);
  if (Failure == 0) {
    std::wstring Temp;
    HANDLE File = CreateTemporary(FolderOf(Target), Temp);
    if (File != INVALID_HANDLE_VALUE) Fd_ = DescriptorOf(File, _O_WRONLY);
    if (Fd_ >= 0) {
      TempPath_ = Utf8FromWide(Temp);
      return;
    }
    Failure = ::GetLastError();
  }
  if (Style == CreateErrors::CannotCreate)
    throw Error("Cannot create file \"" + AbsolutePath(Path) + "\". " + SystemErrorText(static_cast<int>(Failure)));
  RaiseInOut(Failure);
}

TAtomicOutputFile::~TAtomicOutputFile() { Discard(); }

void TAtomicOutputFile::Discard() noexcept {
  if (Fd_ >= 0) ::_close(Fd_);
  Fd_ = -1;
  // Usually gone with its handle already; this is for file systems that
  // cannot delete on close, and for a failed Commit.
  if (!TempPath_.empty()) ::DeleteFileW(WideFromUtf8(TempPath_).c_str());
  TempPath_.clear();
}

void TAtomicOutputFile::Write(const void* Data, std::size_t Count) {
  const auto* Bytes = static_cast<const char*>(Data);
  while (Count > 0) {
    const auto Ask = static_cast<DWORD>(std::min<std::size_t>(Count, 1u << 30));
    DWORD Put = 0;
    if (!::WriteFile(NativeHandle(Fd_), Bytes, Ask, &Put, nullptr)) RaiseInOut(::GetLastError());
    if (Put == 0) RaiseInOut(ERROR_DISK_FULL);
    Bytes += Put;
    Count -= Put;
    Written_ += Put;
  }
}

void TAtomicOutputFile::Commit() {
  HANDLE File = NativeHandle(Fd_);
  if (!::FlushFileBuffers(File)) RaiseInOut(::GetLastError());
  // Should this fail, the file is gone with its handle and the move below
  // reports it.
  MarkForDeletion(File, false);
  const int Descriptor = Fd_;
  Fd_ = -1;
  if (::_close(Descriptor) != 0) RaiseInOut(ERROR_WRITE_FAULT);
  if (!PutInPlace(WideFromUtf8(TempPath_), SystemPath(Path_))) RaiseInOut(::GetLastError());
  TempPath_.clear();
}

}  // namespace meshferry
