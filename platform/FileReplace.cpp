// How a new output takes its target's place: the one replacement policy of
// the system, used by both writers. The rules, in the order they apply:
//
//  1. The target is the file that the path names once symbolic links are
//     followed (a dangling link names the file to create). Links stay links.
//     Every folder is reached from the output's root folder down through
//     open folders (FolderHandle.h), and every file is made, linked and
//     renamed in its open folder, never by a path looked up again. In a
//     confined output (a recursive run) the links on the way and at the
//     target are followed only while they lead beneath the root: one that
//     leads out is refused (TOutsideError), and nothing is written there.
//  2. A folder, FIFO, device or socket at the target is refused before
//     anything is written, with the output's create error: "Is a directory"
//     for a folder, "File exists" for the others.
//  3. An existing target must be one the user may write: it is opened for
//     writing (never truncated) before the output starts, and a failure is
//     the output's create error with the target untouched.
//  4. The contents are made in an unnamed file (O_TMPFILE) in the target's
//     folder, so a killed process leaves nothing. Where the file system has
//     no unnamed files, in a named temporary ".meshferry-XXXXXX" there, which
//     SIGINT, SIGTERM and SIGHUP remove (SignalCleanup.h: a signal waits
//     while one is made, so none escapes its registration). Each one is held
//     by a lock of its process (TemporaryLocks.h), and the first output of
//     any later run into that folder removes one that nobody holds at once
//     (after SIGKILL), and one it cannot judge once it is an hour old.
//  5. A new file gets its name with linkat (unnamed) or renameat2 with
//     RENAME_NOREPLACE (named): both fail if a file appeared meanwhile, and
//     the caller asks again or keeps that file.
//  6. An existing file is replaced by a rename only when the new file keeps
//     all that a plain rewrite would keep: the file has one link, its owner
//     and group can be carried over (fchown: root, or the owner keeping a
//     group of theirs), and its mode and extended attributes (an access
//     control list among them) are carried over. An unnamed file takes
//     a short temporary name for the rename, so names up to the system's
//     limit work.
//  7. Otherwise (several hard links, an owner that cannot be carried over,
//     no temporary possible in the folder) the target is rewritten in place,
//     and only from the complete contents (made in the system's temporary
//     folder when the target's folder allows none): its space is reserved
//     first, so a full disk fails before the first byte changes; then the
//     contents are copied over it and the file cut to their length, with
//     SIGINT, SIGTERM and SIGHUP held back until the copy is done.
//  8. Durability: fdatasync of the contents before they take the place,
//     fsync of the folder after a rename or link (once after several, for
//     a batch that puts files into one folder one after the other).

#include <dirent.h>
#include <fcntl.h>
#include <linux/falloc.h>
#include <linux/magic.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FolderHandle.h"
#include "platform/Path.h"
#include "platform/SignalCleanup.h"
#include "platform/StaleTemporaries.h"
#include "platform/TemporaryLocks.h"

namespace meshferry {

namespace {

constexpr const char kTemporaryPrefix[] = ".meshferry-";
constexpr std::size_t kTemporaryNameLength = sizeof kTemporaryPrefix - 1 + 6;
constexpr std::time_t kStaleAfterSeconds = 60 * 60;

// The mode a plainly created file would get: 0666 less the umask. The mask
// is read where the kernel shows it: setting it to learn it and back would
// race with other threads creating files, and could leave it at 0.
mode_t NewFileMode() {
  std::ifstream Status("/proc/self/status");
  for (std::string Line; std::getline(Status, Line);)
    if (Line.rfind("Umask:", 0) == 0) return 0666 & ~static_cast<mode_t>(std::stoul(Line.substr(6), nullptr, 8));
  const mode_t Mask = ::umask(0);
  ::umask(Mask);
  return 0666 & ~Mask;
}

bool IsOurTemporaryName(const char* Name) {
  return std::strlen(Name) == kTemporaryNameLength &&
         std::strncmp(Name, kTemporaryPrefix, sizeof kTemporaryPrefix - 1) == 0;
}

// Temporaries of ours that a killed process left: regular files of the
// running user with our prefix that no process holds, or, where holding
// cannot be told, untouched for an hour (a live one is written to all the
// time, and nobody's output takes an hour).
void RemoveStaleTemporaries(const std::string& Folder, int FolderFd) {
  if (!FirstSweepOf(Folder)) return;
  const int Listing = ::openat(FolderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (Listing < 0) return;
  std::unique_ptr<DIR, int (*)(DIR*)> Dir(::fdopendir(Listing), &::closedir);
  if (!Dir) {
    ::close(Listing);
    return;
  }
  const std::time_t Before = std::time(nullptr) - kStaleAfterSeconds;
  while (const dirent* Entry = ::readdir(Dir.get())) {
    if (!IsOurTemporaryName(Entry->d_name)) continue;
    struct stat Info;
    if (::fstatat(::dirfd(Dir.get()), Entry->d_name, &Info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(Info.st_mode) ||
        Info.st_uid != ::geteuid())
      continue;
    const TTemporaryOwner Owner = OwnerOfTemporary(::dirfd(Dir.get()), Entry->d_name, Info);
    if (Owner == TTemporaryOwner::Gone || (Owner == TTemporaryOwner::Unknown && Info.st_mtime < Before))
      ::unlinkat(::dirfd(Dir.get()), Entry->d_name, 0);
  }
}

// The kernel's random bytes, one call a name: a std::random_device made
// for every name cost more than all the rest of a small file's naming.
std::uint64_t RandomBits() {
  std::uint64_t Bits;
  if (::getrandom(&Bits, sizeof Bits, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof Bits)) return Bits;
  std::random_device Seed;
  return (std::uint64_t{Seed()} << 32) | Seed();
}

std::string RandomTemporaryName() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::uint64_t Bits = RandomBits();
  std::string Name = kTemporaryPrefix;
  for (int I = 0; I < 6; ++I, Bits /= sizeof kLetters - 1) Name += kLetters[Bits % (sizeof kLetters - 1)];
  return Name;
}

// A new named temporary in the folder open on FolderFd, Name there, held by
// this process before anybody could take it for one left behind: it is made
// without permissions, which the sweep leaves to the hour, and gets them
// once held. Invalid, with errno set, when none can be made.
TDescriptor MakeNamedTemporary(int FolderFd, std::string& Name) {
  for (int Attempt = 0; Attempt < 100; ++Attempt) {
    Name = RandomTemporaryName();
    TDescriptor Fd(::openat(FolderFd, Name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0));
    if (Fd) {
      if (HoldTemporary(Fd.Get())) ::fchmod(Fd.Get(), 0600);
      return Fd;
    }
    if (errno != EEXIST) break;
  }
  const int Failure = errno;
  Name.clear();
  errno = Failure;
  return TDescriptor();
}

bool UnnamedFilesUnsupported(int Failure) {
  return Failure == EOPNOTSUPP || Failure == EISDIR || Failure == EINVAL;
}

// An unnamed file in Folder, or a named one that is unlinked at once: for
// contents that are only ever copied.
TDescriptor ScratchFile(const std::string& Folder) {
  TDescriptor Fd(::open(Folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (Fd) return Fd;
  const TDescriptor FolderFd(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!FolderFd) return Fd;
  // Its name is gone again before a signal may act.
  const TDeferTerminatingSignals Unnamed;
  std::string Name;
  Fd = MakeNamedTemporary(FolderFd.Get(), Name);
  if (Fd) ::unlinkat(FolderFd.Get(), Name.c_str(), 0);
  return Fd;
}

// A committed output needs its folder no more: Later takes it over, so that
// outputs waiting for one flush hold no descriptor more than before.
void FlushFolder(const std::string& Folder, TDescriptor& FolderFd, TFolderFlushes* Later) {
  // Some file systems refuse fsync on a folder; the rename stands anyway.
  if (Later)
    Later->Add(Folder, FolderFd.Release());
  else
    ::fsync(FolderFd.Get());
}

// Links the unnamed file Fd under Name in Folder: 0 or an errno. By the
// descriptor itself (AT_EMPTY_PATH) where the system lets this process
// (a privilege, or a recent system for a file of its own); else through
// /proc, which needs none but costs a walk through /proc for every file.
int LinkUnnamed(int Fd, int Folder, const std::string& Name) {
  if (::linkat(Fd, "", Folder, Name.c_str(), AT_EMPTY_PATH) == 0) return 0;
  const int Refused = errno;
  if (Refused != ENOENT && Refused != EPERM) return Refused;
  const std::string Self = "/proc/self/fd/" + std::to_string(Fd);
  if (::linkat(AT_FDCWD, Self.c_str(), Folder, Name.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  const int Failure = errno;
  if (Failure == ENOENT && ::access("/proc/self/fd", F_OK) != 0) return Refused;
  return Failure;
}

bool SameFile(const struct stat& A, const struct stat& B) { return A.st_dev == B.st_dev && A.st_ino == B.st_ino; }

}  // namespace

struct TAtomicOutputFile::TState {
  std::string Path;    // as given, for messages
  std::string Folder;  // the target's folder as a path: for messages and the sweep
  CreateErrors Style = CreateErrors::InOut;
  // The target's folder, open; every name below is in it.
  TDescriptor FolderFd;
  std::string Name;  // the target's, with links followed
  TDescriptor Contents;
  // The named temporary in FolderFd that holds the contents; empty while
  // they are in an unnamed file, and once they have taken the target's place.
  std::string ContentsName;
  std::optional<TTemporaryRegistration> Registration;
  // Open for writing when the target existed as the output started.
  TDescriptor TargetFile;
  // The contents are outside the target's folder: only an in-place rewrite can commit them.
  bool InPlaceOnly = false;
  bool Committed = false;
  std::uint64_t Written = 0;
  std::uint64_t WritebackStart = 0;
  // On disk since the last write: a second flush would only wait for the
  // device again.
  bool ContentsSynced = false;
  // The contents live in memory (tmpfs), where writing a page first takes
  // one: PrepareRoom takes pages ahead, up to Prepared.
  bool InMemory = false;
  std::uint64_t Prepared = 0;

  [[noreturn]] void RaiseInOut(int Failure) const { throw Error(InOutErrorText(Failure, Path)); }

  // A failure of the folder itself (closed to the user, missing) names the folder.
  [[noreturn]] void RaiseCreate(int Failure, const std::string& Concerned) const {
    if (Style == CreateErrors::CannotCreate)
      throw Error("Cannot create file \"" + AbsolutePath(Path) + "\". " + SystemErrorText(Failure));
    throw Error(InOutErrorText(Failure, Concerned));
  }
  [[noreturn]] void RaiseCreate(int Failure) const { RaiseCreate(Failure, Path); }

  void RefuseWhatIsNoFile(const struct stat& Info) const {
    if (S_ISDIR(Info.st_mode)) RaiseCreate(EISDIR);
    if (!S_ISREG(Info.st_mode)) RaiseCreate(EEXIST);
  }

  // Opened without O_TRUNC: opening only proves the right to write.
  TDescriptor OpenTargetForWriting() const {
    TDescriptor Fd(::openat(FolderFd.Get(), Name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC));
    if (!Fd) RaiseCreate(errno == ELOOP ? EEXIST : errno);
    struct stat Info;
    if (::fstat(Fd.Get(), &Info) != 0) RaiseCreate(errno);
    RefuseWhatIsNoFile(Info);
    return Fd;
  }

  void OpenFolder(const TOutputPath& Where);
  void FollowTargetLinks(const TOutputPath& Where, int Root, std::string RelativeFolder);
  void Start(const TOutputPath& Where, Temporary Kind);
  bool PrepareRoom(std::uint64_t Bytes, std::uint64_t MostAhead);
  void GiveBackRoom();
  void SyncContents();
  bool LinkNewFile();
  bool CarryOwnerAndMode(const struct stat& Existing);
  bool CarryAttributes();
  void ReplaceByRename();
  void RewriteInPlace(const struct stat& Existing);
  void Discard() noexcept;
};

// The target's folder from Where's root down, and the target's name in it.
void TAtomicOutputFile::TState::OpenFolder(const TOutputPath& Where) {
  const TDescriptor Root(::open(Where.Root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!Root) RaiseCreate(errno, Where.Root);
  const TSplitPath Split = SplitPath(Where.Relative);
  const std::string RelativeFolder = Split.Folder == "." ? std::string() : Split.Folder;
  Folder = RelativeFolder.empty() ? Where.Root : JoinPath(Where.Root, RelativeFolder);
  Name = Split.Name;
  if (Where.Confined) {
    FolderFd = TDescriptor(OpenFolderBeneath(Root.Get(), RelativeFolder));
    if (!FolderFd && errno == EXDEV) throw TOutsideError(OutsideText(Folder, Where.Root));
  } else {
    FolderFd = TDescriptor(::openat(Root.Get(), RelativeFolder.empty() ? "." : RelativeFolder.c_str(),
                                    O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  }
  if (!FolderFd) RaiseCreate(errno, Folder);
  FollowTargetLinks(Where, Root.Get(), RelativeFolder);
}

// A symbolic link at the target: the file it names takes its place as the
// target, its folder reached as the output's folders are.
void TAtomicOutputFile::TState::FollowTargetLinks(const TOutputPath& Where, int Root, std::string RelativeFolder) {
  for (int Hop = 0;; ++Hop) {
    struct stat Info;
    if (::fstatat(FolderFd.Get(), Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(Info.st_mode)) return;
    if (Hop == kMostLinksFollowed) RaiseCreate(ELOOP);
    std::string Link;
    if (!ReadLinkAt(FolderFd.Get(), Name, Link)) RaiseCreate(errno);
    const bool Absolute = !Link.empty() && Link.front() == '/';
    const std::string::size_type Slash = Link.rfind('/');
    const std::string LinkFolder = Slash == std::string::npos ? std::string() : Link.substr(0, Slash + 1);
    const std::string LeadsTo = Absolute ? Link : Folder + "/" + Link;
    Name = Slash == std::string::npos ? Link : Link.substr(Slash + 1);
    if (LinkFolder.empty()) continue;
    Folder = Absolute ? LinkFolder : Folder + "/" + LinkFolder;
    if (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
    if (Where.Confined) {
      RelativeFolder = Absolute || RelativeFolder.empty() ? LinkFolder : RelativeFolder + "/" + LinkFolder;
      FolderFd = TDescriptor(OpenFolderBeneath(Root, RelativeFolder));
      if (!FolderFd && errno == EXDEV) throw TOutsideError(OutsideText(Where.Shown, Where.Root, LeadsTo));
    } else {
      FolderFd = TDescriptor(::openat(FolderFd.Get(), LinkFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!FolderFd) RaiseCreate(errno, Folder);
  }
}

void TAtomicOutputFile::TState::Start(const TOutputPath& Where, Temporary Kind) {
  OpenFolder(Where);
  struct stat Info;
  if (::fstatat(FolderFd.Get(), Name.c_str(), &Info, AT_SYMLINK_NOFOLLOW) == 0) {
    RefuseWhatIsNoFile(Info);
    TargetFile = OpenTargetForWriting();
  } else if (errno != ENOENT) {
    RaiseCreate(errno);
  }
  RemoveStaleTemporaries(Folder, FolderFd.Get());
  int Failure = 0;
  if (Kind == Temporary::UnnamedWhereSupported) {
    Contents = TDescriptor(::openat(FolderFd.Get(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
    if (Contents) return;
    Failure = errno;
  }
  if (Kind == Temporary::Named || UnnamedFilesUnsupported(Failure)) {
    {
      // Made and registered as one step, for a signal on any thread.
      const TDeferTerminatingSignals Registering;
      Contents = MakeNamedTemporary(FolderFd.Get(), ContentsName);
      Failure = errno;
      if (Contents) Registration.emplace(JoinPath(Folder, ContentsName));
    }
    if (Contents) return;
  }
  // No temporary in the folder (closed to the user, full): a file that the
  // user may write is still rewritten in place, as a plain rewrite would.
  if (!TargetFile) RaiseCreate(Failure, Folder);
  Contents = ScratchFile(std::filesystem::temp_directory_path().string());
  if (!Contents) RaiseCreate(Failure, Folder);
  InPlaceOnly = true;
}

bool TAtomicOutputFile::TState::PrepareRoom(std::uint64_t Bytes, std::uint64_t MostAhead) {
  if (!InMemory || !Contents) return false;
  const std::uint64_t From = std::max(Prepared, Written);
  if (From - Written >= MostAhead) return false;
  // Room that cannot be had now is no failure: the write that needs it
  // reports the shortage ("Disk full").
  if (::fallocate(Contents.Get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(From), static_cast<off_t>(Bytes)) != 0) {
    InMemory = false;
    return false;
  }
  Prepared = From + Bytes;
  return true;
}

// Room taken beyond the end of the contents would stay with the file.
void TAtomicOutputFile::TState::GiveBackRoom() {
  if (Prepared <= Written) return;
  ::fallocate(Contents.Get(), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(Written),
              static_cast<off_t>(Prepared - Written));
  Prepared = Written;
}

void TAtomicOutputFile::TState::SyncContents() {
  if (!Contents) return;
  GiveBackRoom();
  if (ContentsSynced) return;
  if (::fdatasync(Contents.Get()) != 0) RaiseInOut(errno);
  ContentsSynced = true;
}

// False when a file appeared at the target meanwhile.
bool TAtomicOutputFile::TState::LinkNewFile() {
  // The mode is no part of what fdatasync flushes: changing it leaves
  // synced contents synced.
  if (::fchmod(Contents.Get(), NewFileMode()) != 0) RaiseInOut(errno);
  SyncContents();
  int Failure;
  if (ContentsName.empty()) {
    Failure = LinkUnnamed(Contents.Get(), FolderFd.Get(), Name);
  } else {
    const int In = FolderFd.Get();
    Failure = ::renameat2(In, ContentsName.c_str(), In, Name.c_str(), RENAME_NOREPLACE) == 0 ? 0 : errno;
    if (Failure == EINVAL || Failure == ENOSYS) {
      // A file system without RENAME_NOREPLACE: a hard link fails on an
      // existing name just the same.
      Failure = ::linkat(In, ContentsName.c_str(), In, Name.c_str(), 0) == 0 ? 0 : errno;
      if (Failure == 0) ::unlinkat(In, ContentsName.c_str(), 0);
    }
    if (Failure == 0) ContentsName.clear();
  }
  if (Failure == EEXIST) return false;
  if (Failure != 0) RaiseCreate(Failure);
  Registration.reset();
  return true;
}

// False when the owner cannot be carried over (only root may give a file away).
bool TAtomicOutputFile::TState::CarryOwnerAndMode(const struct stat& Existing) {
  if ((Existing.st_uid != ::geteuid() || Existing.st_gid != ::getegid()) &&
      ::fchown(Contents.Get(), Existing.st_uid, Existing.st_gid) != 0)
    return false;
  // After fchown, which may clear the set-id bits.
  if (::fchmod(Contents.Get(), Existing.st_mode & 07777) != 0) RaiseInOut(errno);
  return true;
}

// The extended attributes of the file there, its access control list
// among them, go to the new file. False when one cannot be read or given
// (a label only the system may set): then a rename would lose it.
bool TAtomicOutputFile::TState::CarryAttributes() {
  const int From = TargetFile.Get(), To = Contents.Get();
  const ssize_t Length = ::flistxattr(From, nullptr, 0);
  if (Length < 0) return errno == ENOTSUP;
  std::vector<char> Names(static_cast<std::size_t>(Length));
  if (Length > 0 && ::flistxattr(From, Names.data(), Names.size()) != Length) return false;
  for (std::size_t At = 0; At < Names.size(); At += std::strlen(Names.data() + At) + 1) {
    const char* Name = Names.data() + At;
    const ssize_t Size = ::fgetxattr(From, Name, nullptr, 0);
    if (Size < 0) return false;
    std::vector<char> Value(static_cast<std::size_t>(Size));
    if (Size > 0 && ::fgetxattr(From, Name, Value.data(), Value.size()) != Size) return false;
    if (::fsetxattr(To, Name, Value.data(), Value.size(), 0) != 0) return false;
  }
  return true;
}

void TAtomicOutputFile::TState::ReplaceByRename() {
  SyncContents();
  if (ContentsName.empty()) {
    // A short name only for the moment of the rename, held from before
    // it is taken, and registered as it is taken.
    HoldTemporary(Contents.Get());
    for (int Attempt = 0; ContentsName.empty(); ++Attempt) {
      const std::string Short = RandomTemporaryName();
      const TDeferTerminatingSignals Registering;
      const int Failure = LinkUnnamed(Contents.Get(), FolderFd.Get(), Short);
      if (Failure == 0) {
        ContentsName = Short;
        Registration.emplace(JoinPath(Folder, Short));
      } else if (Failure != EEXIST || Attempt > 100) {
        RaiseCreate(Failure);
      }
    }
  }
  if (::renameat(FolderFd.Get(), ContentsName.c_str(), FolderFd.Get(), Name.c_str()) != 0) RaiseInOut(errno);
  ContentsName.clear();
  Registration.reset();
}

void TAtomicOutputFile::TState::RewriteInPlace(const struct stat& Existing) {
  struct stat Opened;
  if (!TargetFile || ::fstat(TargetFile.Get(), &Opened) != 0 || !SameFile(Opened, Existing))
    TargetFile = OpenTargetForWriting();
  struct stat Made;
  if (::fstat(Contents.Get(), &Made) != 0) RaiseInOut(errno);
  const auto Size = static_cast<off_t>(Made.st_size);
  if (Size > 0 && ::fallocate(TargetFile.Get(), FALLOC_FL_KEEP_SIZE, 0, Size) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS)
    RaiseInOut(errno);
  std::vector<char> Buffer(1 << 20);
  // From the first byte changed to the last, a signal waits.
  const TDeferTerminatingSignals Uninterrupted;
  for (off_t At = 0; At < Size;) {
    const ssize_t Got = ::pread(Contents.Get(), Buffer.data(), Buffer.size(), At);
    if (Got <= 0) RaiseInOut(Got < 0 ? errno : EIO);
    for (ssize_t Done = 0; Done < Got;) {
      const ssize_t Put = ::pwrite(TargetFile.Get(), Buffer.data() + Done, std::size_t(Got - Done), At + Done);
      if (Put < 0 && errno == EINTR) continue;
      if (Put <= 0) RaiseInOut(Put < 0 ? errno : ENOSPC);
      Done += Put;
    }
    At += Got;
  }
  if (::ftruncate(TargetFile.Get(), Size) != 0 || ::fdatasync(TargetFile.Get()) != 0) RaiseInOut(errno);
}

void TAtomicOutputFile::TState::Discard() noexcept {
  Contents.Reset();
  if (!ContentsName.empty()) ::unlinkat(FolderFd.Get(), ContentsName.c_str(), 0);
  ContentsName.clear();
  Registration.reset();
}

TAtomicOutputFile::TAtomicOutputFile(const TOutputPath& Where, CreateErrors Style, Temporary Kind)
    : State_(std::make_unique<TState>()) {
  // From the first output on, a file-size limit is a failed write, not the end of the process.
  InstallSignalCleanup();
  State_->Path = Where.Shown;
  State_->Style = Style;
  State_->Start(Where, Kind);
  struct statfs System;
  State_->InMemory = ::fstatfs(State_->Contents.Get(), &System) == 0 && System.f_type == TMPFS_MAGIC;
}

TAtomicOutputFile::~TAtomicOutputFile() { State_->Discard(); }

void TAtomicOutputFile::Write(const void* Data, std::size_t Count) {
  TState& S = *State_;
  // The disk writes of each finished stretch start while the rest is still
  // being made, so the final flush has little left to wait for.
  constexpr std::uint64_t kStretch = 8u << 20;
  if (S.Written - S.WritebackStart >= kStretch) {
    ::sync_file_range(S.Contents.Get(), static_cast<off_t>(S.WritebackStart),
                      static_cast<off_t>(S.Written - S.WritebackStart), SYNC_FILE_RANGE_WRITE);
    S.WritebackStart = S.Written;
  }
  S.Written += Count;
  S.ContentsSynced = false;
  const auto* Bytes = static_cast<const char*>(Data);
  while (Count > 0) {
    const ssize_t Put = ::write(S.Contents.Get(), Bytes, Count);
    if (Put < 0) {
      if (errno == EINTR) continue;
      S.RaiseInOut(errno);
    }
    if (Put == 0) S.RaiseInOut(ENOSPC);
    Bytes += Put;
    Count -= static_cast<std::size_t>(Put);
  }
}

void TAtomicOutputFile::SyncContents() { State_->SyncContents(); }

void TAtomicOutputFile::StartFlush() {
  TState& S = *State_;
  // Only a start: a failure shows in the flush that follows.
  if (S.Contents && !S.ContentsSynced) ::sync_file_range(S.Contents.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

bool TAtomicOutputFile::PrepareRoom(std::size_t Bytes, std::size_t MostAhead) {
  return State_->PrepareRoom(Bytes, MostAhead);
}

void TFolderFlushes::Add(const std::string& Folder, int Descriptor) {
  if (!Folders_.empty() && Folders_.back().Name == Folder) {
    ::close(Descriptor);
    return;
  }
  Folders_.push_back({Folder, Descriptor});
}

void TFolderFlushes::Flush() noexcept {
  std::sort(Folders_.begin(), Folders_.end(), [](const TFolder& A, const TFolder& B) { return A.Name < B.Name; });
  for (std::size_t I = 0; I < Folders_.size(); ++I) {
    if (I == 0 || Folders_[I].Name != Folders_[I - 1].Name) ::fsync(Folders_[I].Descriptor);
    ::close(Folders_[I].Descriptor);
  }
  Folders_.clear();
}

bool TAtomicOutputFile::Commit(bool MayReplace, TFolderFlushes* Later) {
  TState& S = *State_;
  if (S.Committed) throw std::logic_error("TAtomicOutputFile committed twice");
  for (;;) {
    struct stat Existing;
    if (::fstatat(S.FolderFd.Get(), S.Name.c_str(), &Existing, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) S.RaiseCreate(errno);
      if (S.InPlaceOnly) S.RaiseCreate(ENOENT);
      if (!S.LinkNewFile()) continue;  // judged again as an existing file
      FlushFolder(S.Folder, S.FolderFd, Later);
      break;
    }
    S.RefuseWhatIsNoFile(Existing);
    if (!MayReplace) return false;
    if (!S.InPlaceOnly && Existing.st_nlink == 1) {
      // The right to write was proven on the file there at the start; one
      // that took its place since must prove it too.
      struct stat Opened;
      if (!S.TargetFile || ::fstat(S.TargetFile.Get(), &Opened) != 0 || !SameFile(Opened, Existing))
        S.TargetFile = S.OpenTargetForWriting();
    }
    if (!S.InPlaceOnly && Existing.st_nlink == 1 && S.CarryOwnerAndMode(Existing) && S.CarryAttributes()) {
      S.ReplaceByRename();
      FlushFolder(S.Folder, S.FolderFd, Later);
    } else {
      S.RewriteInPlace(Existing);
    }
    break;
  }
  S.Committed = true;
  S.Discard();
  S.FolderFd.Reset();
  // The file that was replaced stays open until the object goes: letting go
  // of it is where the system frees it, which a batch does off the thread
  // that puts its files in place.
  return true;
}

}  // namespace meshferry
