// The XM to ASE job against POSIX's file system: modes kept and given, the
// system's error numbers, a write cut short by the file-size limit.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "convert/XmToAse.h"
#include "convert/XmToAseFixture.h"
#include "platform/Error.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TXmBytes;
using testing::WriteBytes;
using testing::XmToAseTest;

TEST_F(XmToAseTest, AcceptedOverwriteReplacesTheFileAndKeepsItsMode) {
  WriteBytes(Target / "box.ase", "old");
  ::chmod((Target / "box.ase").c_str(), 0640);
  const std::string Text = Convert("box.xm", TXmBytes().Header(4, 0, 0, 16, 0, 0));
  EXPECT_EQ(Text.rfind("*3DSMAX_ASCIIEXPORT", 0), 0u);
  struct stat Info;
  ASSERT_EQ(::stat((Target / "box.ase").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0640u);
}

TEST_F(XmToAseTest, NewFileGetsTheModeOfAPlainlyCreatedFile) {
  const mode_t Old = ::umask(022);
  Convert("box.xm", TXmBytes().Header(4, 0, 0, 16, 0, 0));
  ::umask(Old);
  struct stat Info;
  ASSERT_EQ(::stat((Target / "box.ase").c_str(), &Info), 0);
  EXPECT_EQ(Info.st_mode & 0777, 0644u);
}

TEST_F(XmToAseTest, MissingTargetFolderIsAnInOutError) {
  WriteBytes(Source / "box.xm", TXmBytes().Header(4, 0, 0, 16, 0, 0).Bytes());
  try {
    ConvertXmToAse(Source.Path(), "box.xm", Target / "gone", Host);
    FAIL() << "no failure";
  } catch (const Error& Failure) {
    EXPECT_EQ(std::string(Failure.what()), "I/O error 2 (No such file or directory): " + Target / "gone");
  }
  EXPECT_EQ(Host.Calls, std::vector<std::string>{"status box.xm Loaded"});
}

// A write that fails halfway must leave the existing target exactly as it
// was and no temporary file behind. The file size limit makes the write fail.
TEST_F(XmToAseTest, FailedWriteLeavesTheOldFileAndNoTemporary) {
  TXmBytes Bytes;
  Bytes.Header(4, 0, 0, 16, 20000, 0);
  for (int I = 0; I < 20000; ++I) Bytes.Plain(0.1f * I, 1, 2);
  WriteBytes(Source / "big.xm", Bytes.Bytes());
  WriteBytes(Target / "big.ase", "previous");

  struct rlimit Old;
  ::getrlimit(RLIMIT_FSIZE, &Old);
  struct rlimit Small = Old;
  Small.rlim_cur = 100000;
  auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
  ::setrlimit(RLIMIT_FSIZE, &Small);
  std::string Message;
  try {
    ConvertXmToAse(Source.Path(), "big.xm", Target.Path(), Host);
  } catch (const Error& Failure) {
    Message = Failure.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &Old);
  std::signal(SIGXFSZ, OldSignal);

  EXPECT_EQ(Message, "I/O error 27 (File too large): " + Target / "big.ase");  // EFBIG
  EXPECT_EQ(ReadBytes(Target / "big.ase"), "previous");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Target.Path()), {}), 1);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status big.xm Loaded", "confirm " + (Target / "big.ase")}));
}

}  // namespace
}  // namespace meshferry
