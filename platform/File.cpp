#include "platform/File.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/Error.h"

namespace meshferry {

std::string AbsolutePath(const std::string& Path) {
  std::error_code Ignored;
  std::filesystem::path Absolute = std::filesystem::absolute(Path, Ignored);
  return Absolute.empty() ? Path : Absolute.lexically_normal().string();
}

std::string SystemErrorText(int ErrorNumber) {
  char Buffer[256];
  // The GNU strerror_r returns the text, which may or may not be in Buffer.
  return strerror_r(ErrorNumber, Buffer, sizeof Buffer);
}

bool FileExists(const std::string& Path) {
  struct stat Info;
  return ::stat(Path.c_str(), &Info) == 0 && !S_ISDIR(Info.st_mode);
}

std::string InOutErrorText(int ErrorNumber) {
  switch (ErrorNumber) {
    case EACCES:
    case EPERM:
    case EROFS:
      return "File access denied";
    case ENOSPC:
    case EDQUOT:
      return "Disk full";
    default:
      return "I/O error " + std::to_string(ErrorNumber);
  }
}

namespace {

[[noreturn]] void RaiseInOut(int ErrorNumber) { throw Error(InOutErrorText(ErrorNumber)); }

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
  if (::fstat(Fd_, &Info) != 0) RaiseInOut(errno);
  return static_cast<std::uint64_t>(Info.st_size);
}

std::size_t TInputFile::Read(void* Buffer, std::size_t Count) {
  auto* Out = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    ssize_t Got = ::read(Fd_, Out + Done, Count - Done);
    if (Got < 0) {
      if (errno == EINTR) continue;
      RaiseInOut(errno);
    }
    if (Got == 0) break;
    Done += static_cast<std::size_t>(Got);
  }
  return Done;
}

std::string TInputFile::ReadAll() {
  off_t Here = ::lseek(Fd_, 0, SEEK_CUR);
  std::uint64_t Total = Size();
  std::uint64_t Left = (Here >= 0 && static_cast<std::uint64_t>(Here) < Total) ? Total - Here : 0;
  std::string Text;
  try {
    Text.resize(static_cast<std::size_t>(Left));
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  }
  Text.resize(Read(Text.data(), Text.size()));
  // A file that grew since fstat (or a pipe-like file) keeps being read.
  char Chunk[65536];
  for (std::size_t Got; (Got = Read(Chunk, sizeof Chunk)) > 0;) Text.append(Chunk, Got);
  return Text;
}

// --- TFileContents ----------------------------------------------------------

TFileContents::TFileContents(const std::string& Path) {
  TInputFile File(Path);
  struct stat Info;
  if (::fstat(File.Descriptor(), &Info) == 0 && S_ISREG(Info.st_mode) && Info.st_size > 0) {
    const auto Size = static_cast<std::size_t>(Info.st_size);
    void* Map = ::mmap(nullptr, Size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, File.Descriptor(), 0);
    if (Map != MAP_FAILED) {
      Mapped_ = static_cast<const char*>(Map);
      MappedSize_ = Size;
      return;
    }
  }
  Read_ = File.ReadAll();
}

TFileContents::~TFileContents() {
  if (Mapped_) ::munmap(const_cast<char*>(Mapped_), MappedSize_);
}

}  // namespace meshferry
