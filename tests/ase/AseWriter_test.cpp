#include "ase/AseWriter.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "AseTestSupport.h"
#include "samples/SampleMeshes.h"

namespace meshferry {
namespace {

using testing::ErrorOf;

class AseWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    Folder_ = std::filesystem::path(::testing::TempDir()) /
              ("meshferry-ase-writer-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(Folder_);
  }
  void TearDown() override { std::filesystem::remove_all(Folder_); }

  // The bytes WriteAseFile writes for Mesh with Options.
  std::string Written(const xmmesh& Mesh, const TAseWriterOptions& Options) {
    const std::string Path = (Folder_ / "mesh.ase").string();
    WriteAseFile(Path, Mesh, {}, Options);
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Bytes;
    Bytes << In.rdbuf();
    return Bytes.str();
  }

  std::filesystem::path Folder_;
};

constexpr TAseWriterOptions kInOrder{1, 1 << 14};

// The same mesh with 16-byte vertices.
xmmesh Untextured(const xmmesh& Textured) {
  xmmesh Mesh;
  for (const XmTexturedVertex& V : Textured.TexturedVertices) Mesh.PlainVertices.push_back({V.X, V.Y, V.Z, V.Attrib});
  Mesh.Indices = Textured.Indices;
  Mesh.Header = WrittenHeader(false, Textured.Header.VertexCount, Textured.Header.IndexCount / 3);
  return Mesh;
}

// Chunks of every awkward size, one line, a few, one short of the list and
// the whole list, on two and four threads: the file is byte for byte the one
// that formatting in order gives.
TEST_F(AseWriter, ChunksOnSeveralThreadsWriteTheBytesOfTheOneThreadWriter) {
  const xmmesh Grid = samples::MakeTexturedGrid(40);  // 1,600 vertices, 3,042 faces
  for (const xmmesh& Mesh : {Grid, Untextured(Grid), samples::MakeTexturedQuad()}) {
    const std::string Expected = Written(Mesh, kInOrder);
    ASSERT_NE(Expected.find("*MESH_FACE    1:"), std::string::npos);
    for (unsigned Threads : {2u, 4u}) {
      for (std::int32_t ChunkLines : {1, 7, 1599, 1600, 3041, 3042}) {
        SCOPED_TRACE(std::to_string(Threads) + " threads, chunks of " + std::to_string(ChunkLines));
        const std::string Actual = Written(Mesh, {Threads, ChunkLines});
        ASSERT_EQ(Actual.size(), Expected.size());
        EXPECT_TRUE(Actual == Expected);
      }
    }
  }
}

TEST_F(AseWriter, TheDefaultChunksOfALargeMeshWriteTheSameBytes) {
  const xmmesh Grid = samples::MakeTexturedGrid(150);  // 22,500 vertices, 44,402 faces
  ASSERT_GT(Grid.Header.VertexCount, TAseWriterOptions{}.ChunkLines);
  const std::string Expected = Written(Grid, kInOrder);
  EXPECT_TRUE(Written(Grid, {}) == Expected);
}

// A write that fails in any chunk fails the whole file with the in/out
// message, leaves no file, and no chunk waits for ever for its turn.
TEST_F(AseWriter, AFailedChunkFailsTheFileAndEndsEveryTurn) {
  const xmmesh Grid = samples::MakeTexturedGrid(60);
  const std::string Path = (Folder_ / "cut.ase").string();
  struct rlimit Old;
  ::getrlimit(RLIMIT_FSIZE, &Old);
  auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
  for (rlim_t Limit : {rlim_t{1000}, rlim_t{150000}, rlim_t{400000}}) {
    SCOPED_TRACE(Limit);
    struct rlimit Small = Old;
    Small.rlim_cur = Limit;
    ::setrlimit(RLIMIT_FSIZE, &Small);
    const std::string Message = ErrorOf([&] { WriteAseFile(Path, Grid, {}, {4, 50}); });
    ::setrlimit(RLIMIT_FSIZE, &Old);
    EXPECT_EQ(Message, "I/O error 27");  // EFBIG
    EXPECT_FALSE(std::filesystem::exists(Path));
    EXPECT_TRUE(std::filesystem::is_empty(Folder_));
  }
  std::signal(SIGXFSZ, OldSignal);
}

}  // namespace
}  // namespace meshferry
