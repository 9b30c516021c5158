// File access on Windows, with the interface and the messages of the POSIX
// side (File.cpp): paths, messages, reading. Paths arrive as UTF-8 and are
// opened by their UTF-16 form, so any name works; the error numbers in
// messages are Windows' own system error codes (as GetLastError gives them),
// not C library numbers. Writing is in FileReplaceWindows.cpp.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileWindows.h"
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

}  // namespace

std::wstring SystemPath(const std::string& Path) {
  std::wstring Full = FullPath(Path);
  if (Full.empty()) return WideFromUtf8(Path);
  // Room for a short name inside, as the classic limit counts it.
  constexpr std::size_t kClassicLimit = MAX_PATH - 12;
  if (Full.size() < kClassicLimit || StartsWith(Full, L"\\\\?\\")) return Full;
  if (StartsWith(Full, L"\\\\")) return L"\\\\?\\UNC\\" + Full.substr(2);
  return L"\\\\?\\" + Full;
}

void RaiseInOut(DWORD Code) { throw Error(InOutErrorText(static_cast<int>(Code))); }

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
  // The system's texts end in a full stop and a line break; a message that
  // quotes one goes on after it, so both are cut off.
  while (!Text.empty() && (Text.back() <= L' ' || Text.back() == L'.')) Text.pop_back();
  return Utf8FromWide(Text);
}

bool FileExists(const std::string& Path) {
  const DWORD Attributes = ::GetFileAttributesW(SystemPath(Path).c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && !(Attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::uint64_t RegularFileSize(const std::string& Path) {
  WIN32_FILE_ATTRIBUTE_DATA Data;
  if (!::GetFileAttributesExW(SystemPath(Path).c_str(), GetFileExInfoStandard, &Data) ||
      (Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return 0;
  return (static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
}

std::string InOutErrorText(int ErrorNumber) {
  switch (ErrorNumber) {
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return "File access denied";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return kDiskFull;
    default:
      return "I/O error " + std::to_string(ErrorNumber);
  }
}

// --- TInputFile -------------------------------------------------------------

TInputFile::TInputFile(const std::string& Path) : Path_(Path) {
  // Others may read the file meanwhile, not write it: a file that another
  // program holds open for writing is refused, so that a file still being
  // written is never read half-done.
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

bool TInputFile::IsRegular() const { return ::GetFileType(NativeHandle(Fd_)) == FILE_TYPE_DISK; }

// With an offset, ReadFile reads there on a handle opened for plain reads
// too; the system serialises such reads on one handle, so many threads may
// call this, if not to any gain.
std::size_t TInputFile::ReadAt(void* Buffer, std::size_t Count, std::uint64_t Offset) {
  auto* Out = static_cast<char*>(Buffer);
  std::size_t Done = 0;
  while (Done < Count) {
    const auto Ask = static_cast<DWORD>(std::min<std::size_t>(Count - Done, 1u << 30));
    const std::uint64_t Where = Offset + Done;
    OVERLAPPED At{};
    At.Offset = static_cast<DWORD>(Where & 0xFFFFFFFFu);
    At.OffsetHigh = static_cast<DWORD>(Where >> 32);
    DWORD Got = 0;
    if (!::ReadFile(NativeHandle(Fd_), Out + Done, Ask, &Got, &At)) {
      const DWORD Failure = ::GetLastError();
      if (Failure == ERROR_HANDLE_EOF) break;
      RaiseInOut(Failure);
    }
    if (Got == 0) break;
    Done += Got;
  }
  return Done;
}

void TInputFile::Seek(std::uint64_t Offset) {
  LARGE_INTEGER To;
  To.QuadPart = static_cast<LONGLONG>(Offset);
  if (!::SetFilePointerEx(NativeHandle(Fd_), To, nullptr, FILE_BEGIN)) RaiseInOut(::GetLastError());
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

// --- TFileContents: the memory (the reading is in FileContents.cpp) -------

// Read, never mapped: a mapped file that another program cuts short would
// fault in the middle of parsing. A regular file is read into one block of
// its size; only a stream grows.
TFileContents::~TFileContents() { std::free(Data_); }

void TFileContents::Grow(std::size_t Capacity) {
  Capacity = std::max<std::size_t>(Capacity, 1);
  void* Memory = std::realloc(Data_, Capacity);
  if (Memory == nullptr) throw Error(kOutOfMemory);
  Data_ = static_cast<char*>(Memory);
  Capacity_ = Capacity;
}

}  // namespace meshferry
