#include "ase/AseWriter.h"

#include <gtest/gtest.h>

#include <string>

#include "AseTestSupport.h"
#include "AseWriterFixture.h"
#include "samples/SampleMeshes.h"

namespace meshferry {
namespace {

using testing::AseWriter;

const TAseWriterOptions kInOrder{&SerialExecutor(), 1, 1 << 14};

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
    TExecutor Pool(4);
    for (unsigned Threads : {2u, 4u}) {
      for (std::int32_t ChunkLines : {1, 7, 1599, 1600, 3041, 3042}) {
        SCOPED_TRACE(std::to_string(Threads) + " threads, chunks of " + std::to_string(ChunkLines));
        const std::string Actual = Written(Mesh, {&Pool, Threads, ChunkLines});
        ASSERT_EQ(Actual.size(), Expected.size());
        EXPECT_TRUE(Actual == Expected);
      }
    }
  }
}

// The default chunks and share of an executor, whether its workers are
// free or all but the writing thread's own are busy elsewhere.
TEST_F(AseWriter, TheDefaultChunksOfALargeMeshWriteTheSameBytes) {
  const xmmesh Grid = samples::MakeTexturedGrid(150);  // 22,500 vertices, 44,402 faces
  ASSERT_GT(Grid.Header.VertexCount, TAseWriterOptions{}.ChunkLines);
  const std::string Expected = Written(Grid, kInOrder);
  TExecutor Pool(HardwareThreads());
  TAseWriterOptions OnThePool;
  OnThePool.Executor = &Pool;
  EXPECT_TRUE(Written(Grid, OnThePool) == Expected);
  // Written from inside a body of a loop that holds every other worker.
  std::string FromABody;
  Pool.ParallelFor(Pool.Threads(), [&](std::size_t Index) {
    if (Index == 0) FromABody = Written(Grid, OnThePool);
  });
  EXPECT_TRUE(FromABody == Expected);
}

}  // namespace
}  // namespace meshferry
