// A large ASE file seen through a mapping against the same file read: the
// same document and the same messages, and a file that changes under the
// mapping is told apart.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>

#include "AseTestSupport.h"
#include "ase/TokenStream.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::ErrorOf;
using testing::TTempDir;
using testing::WriteBytes;

// A mesh of Count vertices, faces and texture vertices: above 16 MiB (the
// size from which files are mapped) from about 150,000 on.
std::string LargeMeshText(std::size_t Count, const std::string& LastFaceTail = " *MESH_MTLID 1") {
  std::string Text = "*3DSMAX_ASCIIEXPORT\t200\r\n*GEOMOBJECT {\r\n\t*NODE_NAME \"Large\"\r\n\t*MESH {\r\n";
  Text += "\t\t*MESH_NUMVERTEX " + std::to_string(Count) + "\r\n\t\t*MESH_NUMFACES " + std::to_string(Count) +
          "\r\n\t\t*MESH_VERTEX_LIST {\r\n";
  for (std::size_t I = 0; I < Count; ++I)
    Text += "\t\t\t*MESH_VERTEX " + std::to_string(I) + "\t" + std::to_string(I % 977) + ".25\t-" +
            std::to_string(I % 13) + ".125\t0.0" + std::to_string(I % 1000) + "\r\n";
  Text += "\t\t}\r\n\t\t*MESH_FACE_LIST {\r\n";
  for (std::size_t I = 0; I < Count; ++I)
    Text += "\t\t\t*MESH_FACE " + std::to_string(I) + ":  A: " + std::to_string(I) + " B: " +
            std::to_string((I + 1) % Count) + " C: " + std::to_string((I + 2) % Count) +
            " AB: 1 BC: 1 CA: 0\t *MESH_SMOOTHING 1" + (I + 1 == Count ? LastFaceTail : " *MESH_MTLID 0") + "\r\n";
  Text += "\t\t}\r\n\t\t*MESH_NUMTVERTEX " + std::to_string(Count) + "\r\n\t\t*MESH_TVERTLIST {\r\n";
  for (std::size_t I = 0; I < Count; ++I)
    Text += "\t\t\t*MESH_TVERT " + std::to_string(I) + "\t0." + std::to_string(I) + "\t1\t0\r\n";
  return Text + "\t\t}\r\n\t}\r\n}\r\n";
}

constexpr std::size_t kLargeCount = 160'000;

TASEFile Loaded(const std::string& Path, bool Mapped) {
  TExecutor Four(4);
  TASEFile Document;
  Document.LoadFromFile(Path, TReadOptions{.Executor = &Four, .MapLargeFiles = Mapped});
  return Document;
}

auto Fields(const TASEVector& V) { return std::make_tuple(V.X, V.Y, V.Z); }
auto Fields(const TASETVertex& V) { return std::make_tuple(V.U, V.V, V.W); }
auto Fields(const TASEFace& F) { return std::make_tuple(F.A, F.B, F.C, F.AB, F.BC, F.CA, F.Smoothing, F.MtlId); }

template <class List>
bool SameElements(const List& A, const List& B) {
  if (A.size() != B.size()) return false;
  for (std::size_t I = 0; I < A.size(); ++I)
    if (Fields(A[I]) != Fields(B[I])) return false;
  return true;
}

TEST(MappedFile, LargeFileGivesTheDocumentAndMessagesOfReading) {
  TTempDir Dir;
  const std::string Text = LargeMeshText(kLargeCount);
  ASSERT_GT(Text.size(), std::size_t{16} << 20);
  WriteBytes(Dir / "large.ase", Text);
  ASSERT_NE(TTokenStream::OverMappedFile(Dir / "large.ase"), nullptr) << "the file should be large enough to map";

  const TASEFile Mapped = Loaded(Dir / "large.ase", true);
  const TASEFile Read = Loaded(Dir / "large.ase", false);
  const TASEMesh& M = *Mapped.GeomObject(0).Mesh;
  const TASEMesh& R = *Read.GeomObject(0).Mesh;
  ASSERT_EQ(R.VertexList->Vertices.size(), kLargeCount);
  EXPECT_TRUE(SameElements(M.VertexList->Vertices, R.VertexList->Vertices));
  EXPECT_TRUE(SameElements(M.FaceList->Faces, R.FaceList->Faces));
  EXPECT_TRUE(SameElements(M.TVertexList->TVertices, R.TVertexList->TVertices));
  EXPECT_EQ(Mapped.GeomObject(0).NodeName, Read.GeomObject(0).NodeName);

  // A value that fails near the end: the same message and line either way.
  WriteBytes(Dir / "damaged.ase", LargeMeshText(kLargeCount, " *MESH_MTLID 1x"));
  const std::string Expected = ErrorOf([&] { Loaded(Dir / "damaged.ase", false); });
  EXPECT_NE(Expected, "<no error>");
  EXPECT_EQ(ErrorOf([&] { Loaded(Dir / "damaged.ase", true); }), Expected);
}

// Small files, and reading alone, are read.
TEST(MappedFile, SmallFilesAndReadingAloneAreNotMapped) {
  TTempDir Dir;
  WriteBytes(Dir / "small.ase", LargeMeshText(100));
  WriteBytes(Dir / "large.ase", LargeMeshText(kLargeCount));
  EXPECT_EQ(TTokenStream::OverMappedFile(Dir / "small.ase"), nullptr);
  EXPECT_EQ(TTokenStream::OverMappedFile(Dir / "large.ase", TReadOptions{.MapLargeFiles = false}), nullptr);
}

// A stream over a mapped file knows when its tokens stopped being the
// file's: after a rewrite in place, and after the file was cut short (its
// tokens then run into zeros, and the parse still ends).
TEST(MappedFile, StreamTellsAChangedFile) {
  TTempDir Dir;
  const std::string Text = LargeMeshText(kLargeCount);
  for (const bool Cut : {false, true}) {
    SCOPED_TRACE(Cut ? "cut short" : "rewritten");
    WriteBytes(Dir / "large.ase", Text);
    const auto Stream = TTokenStream::OverMappedFile(Dir / "large.ase");
    ASSERT_NE(Stream, nullptr);
    EXPECT_TRUE(Stream->TextUnchanged());
    if (Cut) {
      ASSERT_EQ(::truncate((Dir / "large.ase").c_str(), 1 << 20), 0);
    } else {
      const int Fd = ::open((Dir / "large.ase").c_str(), O_WRONLY);
      ASSERT_GE(Fd, 0);
      ASSERT_EQ(::pwrite(Fd, "9", 1, 3 << 20), 1);
      ::close(Fd);
    }
    TASEFile Document;
    const std::string Message = ErrorOf([&] { Document.Parse(*Stream); });
    EXPECT_FALSE(Stream->TextUnchanged());
    if (!Cut) {
      EXPECT_EQ(Message, "<no error>");
    }
  }
}

// A large file that ends inside a list (cut short before it was opened):
// the same message through the mapping as read.
TEST(MappedFile, FileEndingInsideAListGivesWhatReadingGives) {
  TTempDir Dir;
  WriteBytes(Dir / "large.ase", LargeMeshText(kLargeCount));
  ASSERT_EQ(::truncate((Dir / "large.ase").c_str(), (16 << 20) + 5000), 0);
  const std::string Expected = ErrorOf([&] { Loaded(Dir / "large.ase", false); });
  EXPECT_EQ(ErrorOf([&] { Loaded(Dir / "large.ase", true); }), Expected);
}

// A large file tells progress of each of its bytes once, whether it is read
// into memory or mapped (then the first look at its pages reads them in).
TEST(TextLandmarks, ALargeFileTellsProgressOfEachByteOnce) {
  struct TCounted : TReadProgress {
    void Arrived(std::uint64_t Count) override { Bytes += Count; }
    std::atomic<std::uint64_t> Bytes{0};
  };
  const TTempDir Folder;
  const std::string Path = Folder / "large.ase";
  const std::string Bytes(17 * (std::size_t{1} << 20) + 4321, ' ');
  std::ofstream(Path, std::ios::binary) << Bytes;
  TExecutor Pool(4);
  for (const bool Mapped : {false, true}) {
    SCOPED_TRACE(Mapped ? "mapped" : "read");
    TCounted Progress;
    const TReadOptions Options{.Executor = &Pool, .MapLargeFiles = Mapped, .Progress = &Progress};
    const std::unique_ptr<TTokenStream> Stream =
        Mapped ? TTokenStream::OverMappedFile(Path, Options) : std::make_unique<TTokenStream>(Path, Options);
    ASSERT_NE(Stream, nullptr);
    EXPECT_EQ(Stream->Text().size(), Bytes.size());
    EXPECT_EQ(Progress.Bytes, Bytes.size());
  }
}

}  // namespace
}  // namespace meshferry
