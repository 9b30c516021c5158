#include <gtest/gtest.h>
#include <sys/stat.h>

#include <unistd.h>

#include <thread>

#include "platform/Error.h"
#include "platform/File.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

TEST(FileContents, HoldsTheWholeFileWhateverKindOfFile) {
  TTempDir Dir;
  const std::string Text("ab\0cd\r\nlast", 11);
  WriteBytes(Dir / "text", Text);
  WriteBytes(Dir / "empty", "");
  EXPECT_EQ(TFileContents(Dir / "text").View(), Text);
  EXPECT_EQ(TFileContents(Dir / "empty").View(), "");

  // A pipe cannot be mapped: it is read instead.
  ASSERT_EQ(::mkfifo((Dir / "pipe").c_str(), 0600), 0);
  std::thread Writer([&] { WriteBytes(Dir / "pipe", Text); });
  const TFileContents FromPipe(Dir / "pipe");
  Writer.join();
  EXPECT_EQ(FromPipe.View(), Text);
}

// Read, not mapped: a file cut short after it was opened must not end the
// process with SIGBUS when its bytes are looked at.
TEST(FileContents, FileCutShortAfterReadingKeepsWhatWasRead) {
  TTempDir Dir;
  std::string Text(8 << 20, 'a');
  for (std::size_t I = 0; I < Text.size(); I += 4096) Text[I] = char('0' + I / 4096 % 10);
  WriteBytes(Dir / "big", Text);
  const TFileContents Contents(Dir / "big");
  ASSERT_EQ(::truncate((Dir / "big").c_str(), 0), 0);
  EXPECT_EQ(Contents.View(), Text);
}

// A large file is read in pieces side by side; every byte must land where
// a plain sequential read puts it.
TEST(FileContents, LargeFileReadInPiecesIsWholeAndInOrder) {
  TTempDir Dir;
  std::string Text(40u << 20 | 12345, '\0');
  for (std::size_t I = 0; I < Text.size(); ++I) Text[I] = char('a' + (I / 4096 + I) % 26);
  WriteBytes(Dir / "large", Text);
  const TFileContents Contents(Dir / "large");
  EXPECT_TRUE(Contents.View() == Text);
}

// More than the limit is refused, a regular file by its size before a byte
// is read, a stream after one byte too many.
TEST(FileContents, BeyondTheLimitNothingIsKept) {
  TTempDir Dir;
  WriteBytes(Dir / "exact", std::string(1000, 'x'));
  WriteBytes(Dir / "over", std::string(1001, 'x'));
  EXPECT_EQ(TFileContents(Dir / "exact", 1000).View().size(), 1000u);
  const TFileContents Over(Dir / "over", 1000);
  EXPECT_TRUE(Over.Exceeded());
  EXPECT_EQ(Over.ExceededSize(), 1001u);
  EXPECT_TRUE(Over.View().empty());

  EXPECT_FALSE(TFileContents(Dir / "over", 5000, 1000).Exceeded());
  const TFileContents Zeros("/dev/zero", UINT64_MAX, 3 << 20);
  EXPECT_TRUE(Zeros.Exceeded());
  EXPECT_EQ(Zeros.ExceededSize(), 0u);

  ASSERT_EQ(::mkfifo((Dir / "pipe").c_str(), 0600), 0);
  std::thread Writer([&] { WriteBytes(Dir / "pipe", std::string(5000, 'p')); });
  const TFileContents Piped(Dir / "pipe", 4999);
  Writer.join();
  EXPECT_TRUE(Piped.Exceeded());
}

TEST(FileContents, FailureNamesTheAbsolutePathAndTheReason) {
  TTempDir Dir;
  struct {
    std::string Path;
    const char* Reason;
  } Cases[] = {{Dir / "missing", "No such file or directory"}, {Dir.Path(), "Is a directory"}};
  for (const auto& Case : Cases) {
    try {
      TFileContents Contents(Case.Path);
      ADD_FAILURE() << Case.Path << " opened";
    } catch (const Error& Failure) {
      EXPECT_EQ(std::string(Failure.what()), "Cannot open file \"" + AbsolutePath(Case.Path) + "\". " + Case.Reason);
    }
  }
}

}  // namespace
}  // namespace meshferry
