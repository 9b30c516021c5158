#include <gtest/gtest.h>
#include <sys/stat.h>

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
