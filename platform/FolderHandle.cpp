#include "platform/FolderHandle.h"

#include <fcntl.h>
// The kernel's resolution beneath a folder, where the system has it.
#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "platform/File.h"
#include "platform/FolderWalk.h"
#include "platform/Path.h"

namespace meshferry {

void TDescriptor::Reset() {
  if (Fd_ >= 0) ::close(Fd_);
  Fd_ = -1;
}

bool ReadLinkAt(int Folder, const std::string& Name, std::string& Link) {
  std::vector<char> Buffer(256);
  for (;;) {
    const ssize_t Length = ::readlinkat(Folder, Name.c_str(), Buffer.data(), Buffer.size());
    if (Length < 0) return false;
    if (static_cast<std::size_t>(Length) < Buffer.size()) {
      Link.assign(Buffer.data(), static_cast<std::size_t>(Length));
      return true;
    }
    Buffer.resize(Buffer.size() * 2);
  }
}

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

std::deque<std::string> Components(const std::string& Path) {
  std::deque<std::string> Parts;
  std::string::size_type From = 0;
  while (From <= Path.size()) {
    const std::string::size_type Slash = std::min(Path.find('/', From), Path.size());
    if (Slash > From) Parts.push_back(Path.substr(From, Slash - From));
    From = Slash + 1;
  }
  return Parts;
}

// Root's own path as the kernel knows it now, for absolute links into it.
std::string RealPathOf(int Folder) {
  std::string Path;
  if (!ReadLinkAt(AT_FDCWD, "/proc/self/fd/" + std::to_string(Folder), Path)) return {};
  return Path;
}

// Absolute Path as a path beneath Root, or false when it lies elsewhere.
bool BeneathRoot(int Root, const std::string& Path, std::string& Relative) {
  const std::string Real = RealPathOf(Root);
  if (Real.empty()) return false;
  if (Real == "/") {
    Relative = Path;
    return true;
  }
  if (Path.compare(0, Real.size(), Real) != 0 || (Path.size() > Real.size() && Path[Real.size()] != '/'))
    return false;
  Relative = Path.substr(Real.size());
  return true;
}

int OpenStepByStep(int Root, const std::string& Relative) {
  // The folders below Root on the way down, so that ".." goes back up one
  // without a lookup of its own.
  std::vector<TDescriptor> Way;
  std::deque<std::string> Left;
  std::string Start = Relative;
  if (!Start.empty() && Start.front() == '/' && !BeneathRoot(Root, Relative, Start)) return errno = EXDEV, -1;
  Left = Components(Start);
  int Links = 0;
  while (!Left.empty()) {
    const std::string Part = std::move(Left.front());
    Left.pop_front();
    if (Part == ".") continue;
    if (Part == "..") {
      if (Way.empty()) return errno = EXDEV, -1;
      Way.pop_back();
      continue;
    }
    const int Here = Way.empty() ? Root : Way.back().Get();
    const int Fd = ::openat(Here, Part.c_str(), kFolderFlags | O_NOFOLLOW);
    if (Fd >= 0) {
      Way.emplace_back(Fd);
      continue;
    }
    const int Failure = errno;
    std::string Link;
    if ((Failure != ELOOP && Failure != ENOTDIR) || !ReadLinkAt(Here, Part, Link)) return errno = Failure, -1;
    if (++Links > kMostLinksFollowed) return errno = ELOOP, -1;
    std::string Target = Link;
    if (!Link.empty() && Link.front() == '/') {
      if (!BeneathRoot(Root, Link, Target)) return errno = EXDEV, -1;
      Way.clear();
    }
    std::deque<std::string> Parts = Components(Target);
    Left.insert(Left.begin(), Parts.begin(), Parts.end());
  }
  if (Way.empty()) return ::openat(Root, ".", kFolderFlags);
  return Way.back().Release();
}

#ifdef SYS_openat2
int OpenByKernel(int Root, const std::string& Relative) {
  open_how How{};
  How.flags = kFolderFlags;
  How.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  return static_cast<int>(::syscall(SYS_openat2, Root, Relative.empty() ? "." : Relative.c_str(), &How, sizeof How));
}
#endif

}  // namespace

int OpenFolderBeneath(int Root, const std::string& Relative, TResolve Way) {
#ifdef SYS_openat2
  if (Way == TResolve::KernelWhereAvailable) {
    // The kernel gives up on a path that is being renamed meanwhile
    // (EAGAIN); a few tries later the steps are taken one by one instead.
    int Fd = -1;
    for (int Try = 0; Try < 4 && (Fd = OpenByKernel(Root, Relative)) < 0 && errno == EAGAIN; ++Try) {
    }
    // The kernel refuses every absolute link, also one that names a place
    // beneath Root: those, and kernels without openat2, go step by step.
    if (Fd >= 0 || (errno != EXDEV && errno != ENOSYS && errno != EPERM && errno != EAGAIN)) return Fd;
  }
#endif
  (void)Way;
  return OpenStepByStep(Root, Relative);
}

std::string MakeFolderInside(const std::string& Root, const std::string& RelativeFolder) {
  const TDescriptor RootFd(::open(Root.c_str(), kFolderFlags));
  if (RootFd.Get() < 0) throw Error("Cannot use output folder " + Root + ": " + SystemErrorText(errno));
  // Each step is made in the folder the step before opened, and opened from
  // Root down, so a link inside the output tree never gets a folder made at
  // its far end.
  std::string Step;
  TDescriptor Parent(::dup(RootFd.Get()));
  for (const std::string& Part : Components(RelativeFolder)) {
    Step = Step.empty() ? Part : Step + "/" + Part;
    const std::string Shown = JoinPath(Root, Step);
    if (::mkdirat(Parent.Get(), Part.c_str(), 0777) != 0 && errno != EEXIST)
      throw Error("Cannot create folder " + Shown + ": " + SystemErrorText(errno));
    TDescriptor Made(OpenFolderBeneath(RootFd.Get(), Step));
    if (Made.Get() < 0) {
      if (errno == EXDEV) throw TOutsideError(OutsideText(Shown, Root));
      throw Error("Cannot create folder " + Shown + ": " + SystemErrorText(errno));
    }
    Parent = std::move(Made);
  }
  return RelativeFolder.empty() ? Root : JoinPath(Root, RelativeFolder);
}

}  // namespace meshferry
