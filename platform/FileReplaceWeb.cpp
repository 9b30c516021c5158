// How a new output takes its target's place in WebAssembly: the replacement
// policy of FileReplace.cpp with what emscripten's file systems have (the
// page's files in memory, the host's through node). They have no unnamed
// files, no links that keep contents, no owners, attributes, signals or
// other processes writing the same folder, so:
//
//  1. A folder at the target is refused before anything is written, with
//     the output's create error "Is a directory"; a FIFO or device with
//     "File exists".
//  2. An existing target must be one the user may write: it is opened for
//     writing (never truncated) before the output starts, and a failure is
//     the output's create error with the target untouched.
//  3. The contents are made in a named temporary ".meshferry-XXXXXX" in the
//     target's folder, removed again when the output is dropped.
//  4. Commit renames it to the target: a new file only while none is there
//     (else the caller asks again or keeps that file), an existing one when
//     it may be replaced.
//  5. Durability: fsync of the contents before the rename, where the file
//     system has it.
// The page writes no links and the files are the user's own, so the paths
// of a recursive run are taken as they stand.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <random>
#include <stdexcept>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FolderHandle.h"
#include "platform/Path.h"

namespace meshferry {

namespace {

constexpr const char kTemporaryPrefix[] = ".meshferry-";

std::string RandomTemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device Seed;
  std::mt19937 Random(Seed());
  std::string Name = kTemporaryPrefix;
  for (int I = 0; I < 6; ++I) Name += kLetters[Random() % (sizeof kLetters - 1)];
  return Name;
}

std::string FolderOf(const std::string& Path) {
  const std::string::size_type Slash = Path.rfind('/');
  return Slash == std::string::npos ? std::string() : Path.substr(0, Slash + 1);
}

}  // namespace

struct TAtomicOutputFile::TState {
  std::string Path;  // as given, for messages
  CreateErrors Style = CreateErrors::InOut;
  TDescriptor Contents;
  std::string ContentsName;  // the temporary's path, until it has taken the target's place
  bool Committed = false;

  [[noreturn]] void RaiseInOut(int Failure) const { throw Error(InOutErrorText(Failure, Path)); }
  [[noreturn]] void RaiseCreate(int Failure) const {
    if (Style == CreateErrors::CannotCreate)
      throw Error("Cannot create file \"" + AbsolutePath(Path) + "\". " + SystemErrorText(Failure));
    throw Error(InOutErrorText(Failure, Path));
  }

  // Whether a file is at the target; what is no file is refused.
  bool TargetExists() const {
    struct stat Info;
    if (::stat(Path.c_str(), &Info) != 0) {
      if (errno == ENOENT) return false;
      RaiseCreate(errno);
    }
    if (S_ISDIR(Info.st_mode)) RaiseCreate(EISDIR);
    if (!S_ISREG(Info.st_mode)) RaiseCreate(EEXIST);
    return true;
  }
  void ProveWritable() const {
    const TDescriptor Target(::open(Path.c_str(), O_WRONLY | O_CLOEXEC));
    if (!Target) RaiseCreate(errno);
  }
  void Start() {
    if (TargetExists()) ProveWritable();
    const std::string Folder = FolderOf(Path);
    for (int Attempt = 0; Attempt < 100; ++Attempt) {
      ContentsName = Folder + RandomTemporaryName();
      Contents = TDescriptor(::open(ContentsName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
      if (Contents) return;
      if (errno != EEXIST) break;
    }
    const int Failure = errno;
    ContentsName.clear();
    RaiseCreate(Failure);
  }
  void Discard() noexcept {
    Contents.Reset();
    if (!ContentsName.empty()) ::unlink(ContentsName.c_str());
    ContentsName.clear();
  }
};

TAtomicOutputFile::TAtomicOutputFile(const TOutputPath& Where, CreateErrors Style, Temporary Kind)
    : State_(std::make_unique<TState>()) {
  (void)Kind;  // every temporary here is a named one
  State_->Path = Where.Shown;
  State_->Style = Style;
  State_->Start();
}

TAtomicOutputFile::~TAtomicOutputFile() { State_->Discard(); }

void TAtomicOutputFile::Write(const void* Data, std::size_t Count) {
  const auto* Bytes = static_cast<const char*>(Data);
  while (Count > 0) {
    const ssize_t Put = ::write(State_->Contents.Get(), Bytes, Count);
    if (Put < 0) {
      if (errno == EINTR) continue;
      State_->RaiseInOut(errno);
    }
    if (Put == 0) State_->RaiseInOut(ENOSPC);
    Bytes += Put;
    Count -= static_cast<std::size_t>(Put);
  }
}

void TAtomicOutputFile::SyncContents() {
  if (State_->Contents) ::fsync(State_->Contents.Get());
}

// Nothing here writes behind the program's back: there is nothing to start.
void TAtomicOutputFile::StartFlush() {}

// Renames need no flush of their folder here.
void TFolderFlushes::Add(const std::string&, int Descriptor) { ::close(Descriptor); }
void TFolderFlushes::Flush() noexcept { Folders_.clear(); }

bool TAtomicOutputFile::PrepareRoom(std::size_t, std::size_t) { return false; }

bool TAtomicOutputFile::Commit(bool MayReplace, TFolderFlushes* Later) {
  (void)Later;
  TState& S = *State_;
  if (S.Committed) throw std::logic_error("TAtomicOutputFile committed twice");
  SyncContents();
  if (S.TargetExists()) {
    if (!MayReplace) return false;
    // A file that took the place of the one there at the start must prove
    // the right to write too.
    S.ProveWritable();
  }
  if (::rename(S.ContentsName.c_str(), S.Path.c_str()) != 0) S.RaiseInOut(errno);
  S.ContentsName.clear();
  S.Committed = true;
  S.Discard();
  return true;
}

}  // namespace meshferry
