#include "platform/TemporaryLocks.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>

namespace meshferry {

namespace {

// The whole file, for the writer and for the one who asks alike.
struct flock WholeFile(short Kind) {
  struct flock Lock {};
  Lock.l_type = Kind;
  Lock.l_whence = SEEK_SET;
  return Lock;
}

// File systems that other machines mount too: a lock there may be kept by
// this machine alone (NFS without its lock service), so a temporary that
// looks free here may be written elsewhere.
bool SharedWithOtherMachines(const struct statfs& Where) {
  constexpr unsigned long kShared[] = {
      NFS_SUPER_MAGIC, SMB_SUPER_MAGIC, CODA_SUPER_MAGIC, AFS_SUPER_MAGIC, V9FS_MAGIC,
      0xFF534D42,  // CIFS
      0xFE534D42,  // SMB2
      0x65735546,  // FUSE (sshfs and the like)
      0x00C36400,  // Ceph
      0x01161970,  // GFS2
      0x7461636F,  // OCFS2
      0x0BD00BD0,  // Lustre
  };
  for (const unsigned long Type : kShared)
    if (static_cast<unsigned long>(Where.f_type) == Type) return true;
  return false;
}

class TOpenFile {
 public:
  explicit TOpenFile(int Fd) : Fd_(Fd) {}
  ~TOpenFile() {
    if (Fd_ >= 0) ::close(Fd_);
  }
  TOpenFile(const TOpenFile&) = delete;
  TOpenFile& operator=(const TOpenFile&) = delete;
  int Get() const { return Fd_; }

 private:
  int Fd_;
};

}  // namespace

bool HoldTemporary(int Fd) {
  struct flock Lock = WholeFile(F_WRLCK);
  return ::fcntl(Fd, F_OFD_SETLK, &Lock) == 0;
}

TTemporaryOwner OwnerOfTemporary(int FolderFd, const char* Name, const struct stat& Info) {
  if ((Info.st_mode & 07777) == 0) return TTemporaryOwner::Unknown;
  const TOpenFile File(::openat(FolderFd, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (File.Get() < 0) return TTemporaryOwner::Unknown;
  struct stat Opened;
  struct statfs Where;
  if (::fstat(File.Get(), &Opened) != 0 || Opened.st_dev != Info.st_dev || Opened.st_ino != Info.st_ino ||
      ::fstatfs(File.Get(), &Where) != 0 || SharedWithOtherMachines(Where))
    return TTemporaryOwner::Unknown;
  // A reading lock, which every writer's lock keeps out; taken on an open
  // file description of its own, so this process's own temporaries count
  // as held too. It goes with the descriptor.
  struct flock Probe = WholeFile(F_RDLCK);
  if (::fcntl(File.Get(), F_OFD_SETLK, &Probe) == 0) return TTemporaryOwner::Gone;
  return errno == EAGAIN || errno == EACCES ? TTemporaryOwner::Living : TTemporaryOwner::Unknown;
}

}  // namespace meshferry
