#include "platform/File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/Error.h"

namespace meshferry {

std::string AbsolutePath(const std::string& Path) {
  std::error_code Ignored;
  std::filesystem::path Absolute = std::filesystem::absolute(Path, Ignored);
  return Absolute.empty() ? Path : Absolute.lexically_normal().string();
}

namespace {

// The GNU strerror_r returns the text, which may or may not be in Buffer;
// the POSIX one (other C libraries') returns 0 with the text in Buffer.
[[maybe_unused]] std::string StrerrorText(const char* Text, const char*) { return Text; }
[[maybe_unused]] std::string StrerrorText(int Failed, const char* Buffer) { return Failed == 0 ? Buffer : "Unknown error"; }

}  // namespace

std::string SystemErrorText(int ErrorNumber) {
  char Buffer[256];
  return StrerrorText(strerror_r(ErrorNumber, Buffer, sizeof Buffer), Buffer);
}

bool FileExists(const std::string& Path) {
  struct stat Info;
  return ::stat(Path.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

std::uint64_t RegularFileSize(const std::string& Path) {
  struct stat Info;
  if (::stat(Path.c_str(), &Info) != 0 || !S_ISREG(Info.st_mode)) return 0;
  return static_cast<std::uint64_t>(Info.st_size);
}

bool MarkedHidden(const std::string&) { return false; }

std::string PathErrorText(const std::error_code& Code, const std::string&) { return Code.message(); }

std::string InOutErrorText(int ErrorNumber) {
  switch (ErrorNumber) {
    case EACCES:
    case EPERM:
    case EROFS:
      return "File access denied";
    case ENOSPC:
    case EDQUOT:
      return kDiskFull;
    default:
      return "I/O error " + std::to_string(ErrorNumber);
  }
}

namespace {

// A failure to read names the file read.
[[noreturn]] void RaiseInOut(int ErrorNumber, const std::string& Path) {
  throw Error(InOutErrorText(ErrorNumber, Path));
}

}  // namespace

// --- TInputFile -------------------------------------------------------------

TInputFile::TInputFile(const std::string& Path) : Path_(Path) {
  Fd_ = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat Info;
  if (Fd_ >= 0 && ::fstat(Fd_, &Info) == 0 && S_ISDIR(Info.st_mode)) {
    ::close(Fd_);
    Fd_ = -1;
    errno = EISDIR;
  }
  if (Fd_ < 0) {
    int Failure = errno;
    throw Error("Cannot open file \"" + AbsolutePath(Path) + "\". " + SystemErrorText(Failure));
  }
}

TInputFile::~TInputFile() {
  if (Fd_ >= 0) ::close(Fd_);
}

std::uint64_t TInputFile::Size() const {
  struct stat Info;
  if (::fstat(Fd_, &Info) != 0) RaiseInOut(errno, Path_);
  return static_cast<std::uint64_t>(Info.st_size);
}

bool TInputFile::IsRegular() const {
  struct stat Info;
  return ::fstat(Fd_, &Info) == 0 && S_ISREG(Info.st_mode);
}

std::size_t TInputFile::ReadAt(void* Buffer, std::size_t Count, std::uint64_t Offset) {
  auto* Out = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const ssize_t Got = ::pread(Fd_, Out + Done, Count - Done, static_cast<off_t>(Offset + Done));
    if (Got < 0) {
      if (errno == EINTR) continue;
      RaiseInOut(errno, Path_);
    }
    if (Got == 0) break;
    Done += static_cast<std::size_t>(Got);
  }
  return Done;
}

void TInputFile::Seek(std::uint64_t Offset) {
  if (::lseek(Fd_, static_cast<off_t>(Offset), SEEK_SET) < 0) RaiseInOut(errno, Path_);
}

std::size_t TInputFile::Read(void* Buffer, std::size_t Count) {
  auto* Out = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    ssize_t Got = ::read(Fd_, Out + Done, Count - Done);
    if (Got < 0) {
      if (errno == EINTR) continue;
      RaiseInOut(errno, Path_);
    }
    if (Got == 0) break;
    Done += static_cast<std::size_t>(Got);
  }
  return Done;
}

// --- TFileContents: the memory (the reading is in FileContents.cpp) -------

namespace {

constexpr std::size_t kHugePage = 2u << 20;
// Contents below this size live on the heap, whose freed blocks the next
// file of the thread takes again. A mapping of their own would cost every
// small file its fresh pages' faults and, when it goes, a flush of every
// thread's view of the address space: in a batch of many small files on all
// cores, the threads then mostly wait for one another in the kernel. It is
// below the C library's own threshold for mapping a block.
constexpr std::size_t kMappedFrom = 128u << 10;

std::size_t RoundUpToPages(std::size_t Bytes) {
  const auto Page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  return (Bytes + Page - 1) / Page * Page;
}

bool Mapped(std::size_t Capacity) { return Capacity >= kMappedFrom; }

}  // namespace

TFileContents::~TFileContents() {
  if (!Data_) return;
  if (Mapped(Capacity_))
    ::munmap(Data_, Capacity_);
  else
    std::free(Data_);
}

// Small contents on the heap; large ones in anonymous memory, grown in place
// or moved by the kernel without a copy through user space, so a growing
// stream never holds two large buffers.
void TFileContents::Grow(std::size_t Capacity) {
  Capacity = std::max<std::size_t>(Capacity, 1);
  if (!Mapped(Capacity)) {
    void* Memory = std::realloc(Data_, Capacity);
    if (Memory == nullptr) throw Error(kOutOfMemory);
    Data_ = static_cast<char*>(Memory);
    Capacity_ = Capacity;
    return;
  }
  Capacity = RoundUpToPages(Capacity);
  const bool WasMapped = Data_ && Mapped(Capacity_);
  void* Memory = WasMapped ? ::mremap(Data_, Capacity_, Capacity, MREMAP_MAYMOVE)
                           : ::mmap(nullptr, Capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (Memory == MAP_FAILED) throw Error(kOutOfMemory);
  if (Data_ && !WasMapped) {
    std::memcpy(Memory, Data_, Size_);
    std::free(Data_);
  }
  Data_ = static_cast<char*>(Memory);
  Capacity_ = Capacity;
  if (Capacity >= kHugePage) ::madvise(Data_, Capacity_, MADV_HUGEPAGE);
}

}  // namespace meshferry
