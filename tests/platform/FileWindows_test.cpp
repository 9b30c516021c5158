// The Windows side of file access, run under Wine in CI: names beyond the
// code page and the classic length limit, the short error texts with
// Windows' codes, and the rules of replacing a file.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <utility>

#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileWindows.h"
#include "platform/Path.h"
#include "platform/WideText.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

std::string MessageOf(const std::function<void()>& Action) {
  try {
    Action();
  } catch (const Error& Failure) {
    return Failure.what();
  }
  return "(no failure)";
}

void WriteAtomically(const std::string& Path, const std::string& Bytes,
                     TAtomicOutputFile::CreateErrors Style = TAtomicOutputFile::CreateErrors::InOut) {
  TAtomicOutputFile File(Path, Style);
  File.Write(Bytes);
  ASSERT_TRUE(File.Commit());
}

// The names in Folder as UTF-8, to see that nothing but the target is there.
std::vector<std::string> NamesIn(const std::string& Folder) {
  std::vector<std::string> Names;
  for (const auto& Entry : std::filesystem::directory_iterator(WideFromUtf8(Folder)))
    Names.push_back(Utf8FromWide(Entry.path().filename().wstring()));
  std::sort(Names.begin(), Names.end());
  return Names;
}

DWORD AttributesOf(const std::string& Path) { return ::GetFileAttributesW(WideFromUtf8(Path).c_str()); }

TEST(FileWindows, NamesBeyondTheCodePageAndTheClassicLengthWork) {
  TTempDir Dir;
  // Greek, a symbol, a character outside the 16-bit plane.
  const std::string Name = "\xCE\xBC\xCE\xAD\xCF\x83\xCE\xB7 \xE2\x9C\x93 \xF0\x9D\x84\x9E.ase";
  const std::string Path = JoinPath(Dir.Path(), Name);
  WriteAtomically(Path, "text");
  EXPECT_TRUE(FileExists(Path));
  EXPECT_EQ(TFileContents(Path).View(), "text");
  EXPECT_EQ(NamesIn(Dir.Path()), std::vector<std::string>{Name});

  std::string Deep = Dir.Path();
  for (int Level = 0; Level < 8; ++Level) {
    Deep = JoinPath(Deep, std::string(40, static_cast<char>('a' + Level)));
    ASSERT_TRUE(::CreateDirectoryW((L"\\\\?\\" + WideFromUtf8(AbsolutePath(Deep))).c_str(), nullptr));
  }
  const std::string Long = JoinPath(Deep, "box.xm");
  ASSERT_GT(AbsolutePath(Long).size(), std::size_t{MAX_PATH});
  WriteAtomically(Long, "bytes");
  WriteAtomically(Long, "replaced");
  EXPECT_EQ(TFileContents(Long).View(), "replaced");
}

TEST(FileWindows, PathsAreAbsoluteWithBackslashesAndADoubledOneIsTheSameFile) {
  TTempDir Dir;
  WriteBytes(Dir / "box.xm", "xm");
  const std::string Absolute = AbsolutePath(Dir / "box.xm");
  EXPECT_EQ(Absolute.find('/'), std::string::npos) << Absolute;
  EXPECT_EQ(Absolute[1], ':') << Absolute;
  // The path rule doubles the backslash after a folder that ends in one.
  EXPECT_EQ(TFileContents(AbsolutePath(Dir.Path()) + "\\\\box.xm").View(), "xm");
}

TEST(FileWindows, ErrorCodesGetTheShortTextsOfTheOldProgram) {
  struct {
    int Code;
    const char* Text;
  } Cases[] = {
      {ERROR_ACCESS_DENIED, "File access denied"}, {ERROR_WRITE_PROTECT, "File access denied"},
      {ERROR_DISK_FULL, "Disk full"},              {ERROR_HANDLE_DISK_FULL, "Disk full"},
      {ERROR_SHARING_VIOLATION, "I/O error 32"},   {ERROR_PATH_NOT_FOUND, "I/O error 3"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(InOutErrorText(Case.Code), Case.Text) << Case.Code;
  // The system's own texts end in ".\r\n"; quoted in a message they must not.
  for (int Code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION}) {
    const std::string Text = SystemErrorText(Code);
    ASSERT_FALSE(Text.empty());
    EXPECT_NE(Text.back(), '.') << Text;
    EXPECT_EQ(Text.find_first_of("\r\n"), std::string::npos) << Text;
  }
}

TEST(FileWindows, OpeningFailuresNameTheAbsolutePathAndTheReason) {
  TTempDir Dir;
  WriteBytes(Dir / "held.ase", "text");
  WriteBytes(Dir / "shared.ase", "text");
  // Another program holds the file open and lets nobody else read it.
  HANDLE Locker = ::CreateFileW(WideFromUtf8(Dir / "held.ase").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                                nullptr);
  ASSERT_NE(Locker, INVALID_HANDLE_VALUE);
  // One that writes it and lets others read, write and delete it.
  HANDLE Writer = ::CreateFileW(WideFromUtf8(Dir / "shared.ase").c_str(), GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0,
                                nullptr);
  ASSERT_NE(Writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(TFileContents(Dir / "shared.ase").View(), "text");
  struct {
    std::string Path;
    std::string Reason;
  } Cases[] = {
      {Dir / "missing.xm", SystemErrorText(ERROR_FILE_NOT_FOUND)},
      {Dir.Path(), "A folder has this name"},
      {Dir / "held.ase", "The file is in use by another program"},
      {Dir / "held.ase\\inside.xm", AbsolutePath(Dir / "held.ase") + " is a file, not a folder"},
      {Dir / "*.xm", "No file matches this pattern"},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(MessageOf([&] { TFileContents Contents(Case.Path); }),
              "Cannot open file \"" + AbsolutePath(Case.Path) + "\". " + Case.Reason);
  ::CloseHandle(Locker);
  ::CloseHandle(Writer);
}

TEST(FileWindows, ATargetThatMayNotBeWrittenIsRefusedBeforeAnythingIsWritten) {
  // A viewer that has the file open and lets others read it, not write it.
  HANDLE Viewer = INVALID_HANDLE_VALUE;
  struct {
    const char* What;
    std::function<void(const std::string& Target)> Prepare;
    int Code;
    const char* Reason;  // beside the short text, and capitalised after "Cannot create file"
  } Cases[] = {
      {"read-only file",
       [](const std::string& Target) {
         WriteBytes(Target, "old");
         ::SetFileAttributesW(WideFromUtf8(Target).c_str(), FILE_ATTRIBUTE_READONLY);
       },
       ERROR_ACCESS_DENIED, "the file is read-only"},
      {"folder", [](const std::string& Target) { std::filesystem::create_directory(Target); }, ERROR_ACCESS_DENIED,
       "a folder has this name"},
      {"missing folder", [](const std::string&) {}, ERROR_PATH_NOT_FOUND, nullptr},
      {"file held open by another program",
       [&Viewer](const std::string& Target) {
         WriteBytes(Target, "old");
         Viewer = ::CreateFileW(WideFromUtf8(Target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                0, nullptr);
       },
       ERROR_SHARING_VIOLATION, "the file is in use by another program"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.What);
    TTempDir Dir;
    const std::string Target = std::string(Case.What) == "missing folder" ? Dir / "gone/box.ase" : Dir / "box.ase";
    Case.Prepare(Target);
    const std::vector<std::string> Before = NamesIn(Dir.Path());
    const DWORD AttributesBefore = AttributesOf(Target);

    std::string Reason = Case.Reason ? Case.Reason : SystemErrorText(Case.Code);
    EXPECT_EQ(MessageOf([&] { WriteAtomically(Target, "new", TAtomicOutputFile::CreateErrors::InOut); }),
              InOutErrorText(Case.Code) + " (" + Reason + "): " + AbsolutePath(Target));
    Reason[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(Reason[0])));
    EXPECT_EQ(MessageOf([&] { WriteAtomically(Target, "new", TAtomicOutputFile::CreateErrors::CannotCreate); }),
              "Cannot create file \"" + AbsolutePath(Target) + "\". " + Reason);
    EXPECT_EQ(NamesIn(Dir.Path()), Before);
    EXPECT_EQ(AttributesOf(Target), AttributesBefore);
    if (AttributesBefore != INVALID_FILE_ATTRIBUTES && !(AttributesBefore & FILE_ATTRIBUTE_DIRECTORY)) {
      EXPECT_EQ(ReadBytes(Target), "old");
    }
    ::SetFileAttributesW(WideFromUtf8(Target).c_str(), FILE_ATTRIBUTE_NORMAL);
    if (Viewer != INVALID_HANDLE_VALUE) ::CloseHandle(std::exchange(Viewer, INVALID_HANDLE_VALUE));
  }
}

TEST(FileWindows, AReplacedFileKeepsItsAttributesAndNoTemporaryRemains) {
  TTempDir Dir;
  const std::string Target = Dir / "box.ase";
  WriteBytes(Target, "old");
  ASSERT_TRUE(::SetFileAttributesW(WideFromUtf8(Target).c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN));
  WriteAtomically(Target, "new");
  EXPECT_EQ(ReadBytes(Target), "new");
  EXPECT_TRUE(AttributesOf(Target) & FILE_ATTRIBUTE_HIDDEN);

  WriteAtomically(Dir / "fresh.ase", "made");
  EXPECT_EQ(ReadBytes(Dir / "fresh.ase"), "made");
  EXPECT_FALSE(AttributesOf(Dir / "fresh.ase") & FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{"box.ase", "fresh.ase"}));
}

TEST(FileWindows, AFileWithSeveralNamesIsRewrittenInPlaceSoAllNamesSeeIt) {
  TTempDir Dir;
  WriteBytes(Dir / "box.ase", "old contents, longer than the new");
  ASSERT_TRUE(::CreateHardLinkW(WideFromUtf8(Dir / "other.ase").c_str(), WideFromUtf8(Dir / "box.ase").c_str(),
                                nullptr));
  WriteAtomically(Dir / "box.ase", "new");
  EXPECT_EQ(ReadBytes(Dir / "box.ase"), "new");
  EXPECT_EQ(ReadBytes(Dir / "other.ase"), "new");
  EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{"box.ase", "other.ase"}));
}

TEST(FileWindows, TemporariesOfOursLeftForAnHourAreSweptByTheNextOutput) {
  TTempDir Dir;
  const auto Age = [&](const std::string& Name, ULONGLONG Hours) {
    WriteBytes(Dir / Name, "left");
    HANDLE File = ::CreateFileW(WideFromUtf8(Dir / Name).c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                0, nullptr);
    FILETIME Now;
    ::GetSystemTimeAsFileTime(&Now);
    ULARGE_INTEGER Then{{Now.dwLowDateTime, Now.dwHighDateTime}};
    Then.QuadPart -= Hours * 60 * 60 * 10'000'000;
    const FILETIME Written{Then.LowPart, Then.HighPart};
    ::SetFileTime(File, nullptr, nullptr, &Written);
    ::CloseHandle(File);
  };
  Age(".meshferry-old001", 2);
  Age(".meshferry-new001", 0);
  Age(".meshferry-notours", 2);  // not our name's length
  WriteAtomically(Dir / "box.ase", "new");
  EXPECT_EQ(NamesIn(Dir.Path()), (std::vector<std::string>{".meshferry-new001", ".meshferry-notours", "box.ase"}));
}

TEST(FileWindows, AWriteCutShortLeavesTheTargetAsItWasAndNothingBeside) {
  TTempDir Dir;
  const std::string Target = Dir / "box.ase";
  WriteBytes(Target, "old");
  {
    TAtomicOutputFile File(Target, TAtomicOutputFile::CreateErrors::InOut);
    File.Write("half of the new");
    EXPECT_EQ(NamesIn(Dir.Path()).size(), 2u);  // the temporary is there while it is written
  }
  EXPECT_EQ(ReadBytes(Target), "old");
  EXPECT_EQ(NamesIn(Dir.Path()), std::vector<std::string>{"box.ase"});
}

TEST(FileWindows, CtrlCWaitsUntilNoFileIsHalfRewritten) {
  std::future<BOOL> Handled;
  {
    const auto Copy = UninterruptedCopy();
    Handled = std::async(std::launch::async, [] { return WaitForInPlaceCopies(CTRL_C_EVENT); });
    // Still waiting while the copy runs; nothing else can make it return.
    EXPECT_EQ(Handled.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  }
  // Then it lets the system end the process.
  EXPECT_EQ(Handled.get(), FALSE);
}

// The complete contents wait for the answer to a file that appeared at the
// target: held for deletion again meanwhile, so that the end of the process
// then leaves nothing, and still put in place when the answer is yes.
TEST(FileWindows, ContentsWaitingForAnAnswerArePutInPlaceOnYes) {
  TTempDir Dir;
  const std::string Target = Dir / "box.ase";
  TAtomicOutputFile File(Target, TAtomicOutputFile::CreateErrors::InOut);
  File.Write("new");
  WriteBytes(Target, "appeared");
  ASSERT_FALSE(File.Commit(false));
  EXPECT_EQ(NamesIn(Dir.Path()).size(), 2u);
  EXPECT_TRUE(File.Commit(true));
  EXPECT_EQ(ReadBytes(Target), "new");
  EXPECT_EQ(NamesIn(Dir.Path()), std::vector<std::string>{"box.ase"});
}

TEST(FileWindowsDeathTest, AProcessEndedWhileContentsWaitForAnAnswerLeavesNoTemporary) {
  const std::filesystem::path Folder = std::filesystem::temp_directory_path() / "meshferry-ended-question";
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directory(Folder);
  const std::string Target = (Folder / "box.ase").string();
  EXPECT_EXIT(
      {
        TAtomicOutputFile File(Target, TAtomicOutputFile::CreateErrors::InOut);
        File.Write("new");
        WriteBytes(Target, "appeared");
        if (!File.Commit(false) && NamesIn(Folder.string()).size() == 2) ::TerminateProcess(::GetCurrentProcess(), 7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(ReadBytes(Target), "appeared");
  EXPECT_EQ(NamesIn(Folder.string()), std::vector<std::string>{"box.ase"});
  std::filesystem::remove_all(Folder);
}

TEST(FileWindowsDeathTest, AProcessEndedInTheMiddleOfAWriteLeavesNoTemporary) {
  // The child that dies runs this test again from its start, so both must
  // use the one folder: a fixed one, made the same way by either.
  const std::filesystem::path Folder = std::filesystem::temp_directory_path() / "meshferry-ended-write";
  std::filesystem::remove_all(Folder);
  std::filesystem::create_directory(Folder);
  const std::string Target = (Folder / "box.ase").string();
  WriteBytes(Target, "old");
  // TerminateProcess runs no destructor: only the system can clean up.
  EXPECT_EXIT(
      {
        TAtomicOutputFile File(Target, TAtomicOutputFile::CreateErrors::InOut);
        File.Write(std::string(1 << 20, 'x'));
        if (NamesIn(Folder.string()).size() == 2) ::TerminateProcess(::GetCurrentProcess(), 7);
      },
      ::testing::ExitedWithCode(7), "");
  EXPECT_EQ(ReadBytes(Target), "old");
  EXPECT_EQ(NamesIn(Folder.string()), std::vector<std::string>{"box.ase"});
  std::filesystem::remove_all(Folder);
}

}  // namespace
}  // namespace meshferry
