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

namespace {

// The drive letter of an absolute path ("C" of "C:\\x"), or 0.
wchar_t DriveOf(const std::wstring& Full) {
  const std::wstring_view Path = StartsWith(Full, L"\\\\?\\") ? std::wstring_view(Full).substr(4) : Full;
  if (Path.size() < 2 || Path[1] != L':') return 0;
  const wchar_t Letter = Path[0] >= L'a' && Path[0] <= L'z' ? static_cast<wchar_t>(Path[0] - L'a' + L'A') : Path[0];
  return Letter >= L'A' && Letter <= L'Z' ? Letter : 0;
}

bool DriveIsMissing(wchar_t Letter) { return Letter != 0 && !(::GetLogicalDrives() & (1u << (Letter - L'A'))); }

// The closest folder above Path that exists as something other than a
// folder (a file where a folder should be), or empty.
std::wstring FileOnTheWay(const std::wstring& Full) {
  for (std::wstring::size_type Slash = Full.find_last_of(L"\\/"); Slash != std::wstring::npos && Slash > 2;
       Slash = Full.find_last_of(L"\\/", Slash - 1)) {
    const std::wstring Above = Full.substr(0, Slash);
    const DWORD Attributes = ::GetFileAttributesW(Above.c_str());
    if (Attributes == INVALID_FILE_ATTRIBUTES) continue;
    return Attributes & FILE_ATTRIBUTE_DIRECTORY ? std::wstring() : Above;
  }
  return {};
}

// What Path's own state says of a failure, whatever the code: a missing
// drive, a file in a folder's place, a pattern that matched nothing.
std::string ReasonOfThePath(const std::string& Path) {
  const std::wstring Full = FullPath(Path);
  if (Full.empty()) return {};
  if (const wchar_t Letter = DriveOf(Full); DriveIsMissing(Letter))
    return "the drive " + std::string(1, static_cast<char>(Letter)) + ": does not exist";
  if (const std::wstring File = FileOnTheWay(Full); !File.empty())
    return Utf8FromWide(File) + " is a file, not a folder";
  const std::string::size_type NameStart = Path.find_last_of("\\/:") + 1;
  if (Path.find_first_of("*?", NameStart) != std::string::npos) return "no file matches this pattern";
  return {};
}

std::string Capitalised(std::string Text) {
  if (!Text.empty() && Text[0] >= 'a' && Text[0] <= 'z') Text[0] = static_cast<char>(Text[0] - 'a' + 'A');
  return Text;
}

}  // namespace

std::string ReasonText(int ErrorNumber, const std::string& Path) {
  std::string Reason = ReasonOfThePath(Path);
  if (!Reason.empty()) return Reason;
  const DWORD Attributes = ::GetFileAttributesW(SystemPath(Path).c_str());
  switch (ErrorNumber) {
    case ERROR_SHARING_VIOLATION:
      return "the file is in use by another program";
    case ERROR_LOCK_VIOLATION:
      return "a part of the file is locked by another program";
    case ERROR_ACCESS_DENIED:
      if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_DIRECTORY))
        return "a folder has this name";
      if (Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_READONLY))
        return "the file is read-only";
      return "access denied";
    default:
      return SystemErrorText(ErrorNumber);
  }
}

std::string OpenErrorText(const char* What, int ErrorNumber, const std::string& Path) {
  return std::string("Cannot ") + What + " file \"" + AbsolutePath(Path) + "\". " +
         Capitalised(ReasonText(ErrorNumber, Path));
}

std::string TargetErrorText(int ErrorNumber, const std::string& Path) {
  if (ErrorNumber == ERROR_DISK_FULL || ErrorNumber == ERROR_HANDLE_DISK_FULL)
    return std::string(kDiskFull) + ": " + AbsolutePath(Path);
  return InOutErrorText(ErrorNumber) + " (" + ReasonText(ErrorNumber, Path) + "): " + AbsolutePath(Path);
}

void RaiseInOut(DWORD Code, const std::string& Path) {
  throw Error(TargetErrorText(static_cast<int>(Code), Path));
}

std::string PathErrorText(const std::error_code& Code, const std::string& Path) {
  const std::string Reason = ReasonOfThePath(Path);
  return Reason.empty() ? Code.message() : Reason;
}

bool MarkedHidden(const std::string& Path) {
  const DWORD Attributes = ::GetFileAttributesW(SystemPath(Path).c_str());
  return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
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
  // Shared as Windows' own programs share what they read (copy, Explorer):
  // a file that another program holds open is read as long as that program
  // lets others read it, and it may write, rename or delete the file
  // meanwhile, as on POSIX.
  HANDLE File = ::CreateFileW(SystemPath(Path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (File != INVALID_HANDLE_VALUE) Fd_ = DescriptorOf(File, _O_RDONLY);
  if (Fd_ < 0) {
    const DWORD Failure = ::GetLastError();
    throw Error(OpenErrorText("open", static_cast<int>(Failure), Path));
  }
}

TInputFile::~TInputFile() {
  if (Fd_ >= 0) ::_close(Fd_);
}

std::uint64_t TInputFile::Size() const {
  LARGE_INTEGER Size;
  if (!::GetFileSizeEx(NativeHandle(Fd_), &Size)) RaiseInOut(::GetLastError(), Path_);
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
      RaiseInOut(Failure, Path_);
    }
    if (Got == 0) break;
    Done += Got;
  }
  return Done;
}

void TInputFile::Seek(std::uint64_t Offset) {
  LARGE_INTEGER To;
  To.QuadPart = static_cast<LONGLONG>(Offset);
  if (!::SetFilePointerEx(NativeHandle(Fd_), To, nullptr, FILE_BEGIN)) RaiseInOut(::GetLastError(), Path_);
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
      RaiseInOut(Failure, Path_);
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
