#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "convert/XmToAse.h"
#include "platform/Error.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"
#include "ase/AseTestSupport.h"

namespace meshferry {
namespace {

using testing::ReadBytes;
using testing::TRecordingHost;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

// Joins lines with the CR LF that every line of an ASE file ends with.
std::string Lines(std::initializer_list<const char*> Texts) {
  std::string Joined;
  for (const char* Text : Texts) Joined += std::string(Text) + "\r\n";
  return Joined;
}

// The worked example's text (a textured triangle) holds every fixed line:
// the head up to the mesh's time value and the tail from the mesh's end.
const std::string kWorkedExample = testing::WriterAseText();
const std::string kFixedHead = kWorkedExample.substr(0, kWorkedExample.find("\t\t*TIMEVALUE 0\r\n") + 16);
const std::string kFixedTail = kWorkedExample.substr(kWorkedExample.rfind("\t}\r\n\t*PROP_MOTIONBLUR"));

// The mesh lines of the worked example up to its texture part.
const std::string kTriangleMeshLines =
    kWorkedExample.substr(kFixedHead.size(), kWorkedExample.find("\t\t*MESH_NUMTVERTEX 3\r\n") - kFixedHead.size());

class XmToAseTest : public ::testing::Test {
 protected:
  // Converts Bytes, stored as Name in the source folder, into the target folder.
  std::string Convert(const std::string& Name, const TXmBytes& Bytes) {
    WriteBytes(Source / Name, Bytes.Bytes());
    ConvertXmToAse(Source.Path(), Name, Target.Path(), Host);
    return ReadBytes(Target / (Name.substr(0, Name.size() - 3) + ".ase"));
  }
  TTempDir Source, Target;
  TRecordingHost Host;
};

TEST_F(XmToAseTest, TexturedTriangleIsTheTemplateByteForByte) {
  TXmBytes Bytes;
  Bytes.Header(4, 1, 0x20000102, 24, 3, 3)
      .Textured(0, 0, 0, 0, 0)
      .Textured(1, 0, 0, 1, 0)
      .Textured(0, 1, 0.5f, 0, 1)
      .Indices({0, 1, 2});
  EXPECT_EQ(Convert("tri.xm", Bytes), kWorkedExample);
}

TEST_F(XmToAseTest, PlainTriangleHasOnlyTheTextureCountLine) {
  TXmBytes Bytes;
  Bytes.Header(4, 1, 0x20000002, 16, 3, 3).Plain(0, 0, 0).Plain(1, 0, 0).Plain(0, 1, 0.5f).Indices({0, 1, 2});
  EXPECT_EQ(Convert("tri.xm", Bytes), kFixedHead + kTriangleMeshLines + Lines({"\t\t*MESH_NUMTVERTEX 0"}) + kFixedTail);
}

TEST_F(XmToAseTest, EmptyTexturedMeshKeepsEveryBlock) {
  const std::string Expected = kFixedHead +
                               Lines({"\t\t*MESH_NUMVERTEX 0", "\t\t*MESH_NUMFACES  0", "\t\t*MESH_VERTEX_LIST {", "\t\t}",
                                      "\t\t*MESH_FACE_LIST {", "\t\t}", "\t\t*MESH_NUMTVERTEX 0", "*MESH_TVERTLIST {",
                                      "\t\t}", "\t\t*MESH_NUMTVFACES 0", "\t\t*MESH_TFACELIST {", "\t\t}"}) +
                               kFixedTail;
  EXPECT_EQ(Convert("none.xm", TXmBytes().Header(4, 0, 0, 24, 0, 0)), Expected);
}

TEST_F(XmToAseTest, IndicesArePrintedUnsignedAndTrailingOnesDropped) {
  TXmBytes Bytes;
  Bytes.Header(4, 2, 0, 16, 1, 7).Plain(0.1f, -2.25f, 1e20f).Indices({0, 40000, 65535, 32768, 1, 2, 9});
  const std::string Text = Convert("big.xm", Bytes);
  EXPECT_NE(Text.find("\t\t\t*MESH_VERTEX    0 0.100000001490116 -2.25 1.00000002004088E20\r\n"), std::string::npos);
  EXPECT_NE(Text.find("*MESH_FACE    0:    A:    0 B:    40000 c:    65535 AB:"), std::string::npos);
  EXPECT_NE(Text.find("*MESH_FACE    1:    A:    32768 B:    1 c:    2 AB:"), std::string::npos);
  EXPECT_EQ(Text.find("*MESH_FACE    2:"), std::string::npos);
  EXPECT_NE(Text.find("\t\t*MESH_NUMFACES  2\r\n"), std::string::npos);
}

TEST_F(XmToAseTest, StatusNamesTheFilesAndTheListIsRefreshed) {
  Convert("BOX.XM", TXmBytes().Header(4, 0, 0, 16, 0, 0));
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status BOX.XM Loaded", "status BOX.ase Saved", "refresh"}));
  EXPECT_TRUE(std::filesystem::exists(Target / "BOX.ase"));
}

TEST_F(XmToAseTest, DeclinedOverwriteKeepsTheFileAndSaysSkipped) {
  WriteBytes(Target / "box.ase", "keep me");
  Host.OverwriteAnswer = false;
  Convert("box.xm", TXmBytes().Header(4, 0, 0, 16, 0, 0));
  EXPECT_EQ(ReadBytes(Target / "box.ase"), "keep me");
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status box.xm Loaded", "confirm " + (Target / "box.ase"),
                                                  "status box.ase Skipped", "refresh"}));
}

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

TEST_F(XmToAseTest, FailedLoadTouchesNothing) {
  WriteBytes(Source / "bad.xm", TXmBytes().Header(4, 0, 0, 20, 0, 0).Bytes());
  EXPECT_THROW(ConvertXmToAse(Source.Path(), "bad.xm", Target.Path(), Host), Error);
  EXPECT_TRUE(Host.Calls.empty());
  EXPECT_TRUE(std::filesystem::is_empty(Target.Path()));
}

TEST_F(XmToAseTest, MissingTargetFolderIsAnInOutError) {
  WriteBytes(Source / "box.xm", TXmBytes().Header(4, 0, 0, 16, 0, 0).Bytes());
  try {
    ConvertXmToAse(Source.Path(), "box.xm", Target / "gone", Host);
    FAIL() << "no failure";
  } catch (const Error& Failure) {
    EXPECT_STREQ(Failure.what(), "I/O error 2");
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

  EXPECT_EQ(Message, "I/O error 27");  // EFBIG
  EXPECT_EQ(ReadBytes(Target / "big.ase"), "previous");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Target.Path()), {}), 1);
  EXPECT_EQ(Host.Calls, (std::vector<std::string>{"status big.xm Loaded", "confirm " + (Target / "big.ase")}));
}

}  // namespace
}  // namespace meshferry
