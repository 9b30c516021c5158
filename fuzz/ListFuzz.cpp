// Reads arbitrary bytes as the block after a mesh list's keyword twice: the
// way a mesh reads it (the chunk reader first, in small chunks on two
// threads, then the sequential reader if the chunks found anything
// irregular) and with the sequential reader alone. Any difference in the
// elements, the error, or where the stream is left is a finding, as is a
// crash or a sanitizer report.
//
// The first byte chooses the kind of list and whether the file's decimal
// separator is already fixed, the second the chunk size; the rest is the text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ase/ASEMesh.h"
#include "ase/ParallelLists.h"
#include "platform/Error.h"
#include "platform/Executor.h"

namespace {

using namespace meshferry;

void Require(bool Condition) {
  if (!Condition) std::abort();
}

// An element's bytes, so any two lists of one kind compare as a whole.
template <class Element>
std::string BytesOf(const std::vector<Element>& Elements) {
  std::string Bytes(Elements.size() * sizeof(Element), '\0');
  if (!Elements.empty()) std::memcpy(Bytes.data(), Elements.data(), Bytes.size());
  return Bytes;
}
std::string BytesOf(const std::vector<TASEFace>& Faces) {
  // Field by field: a face's padding holds nothing to compare.
  std::string Bytes;
  for (const TASEFace& F : Faces) {
    for (std::int32_t Value : {F.A, F.B, F.C, F.Smoothing, F.MtlId}) Bytes.append(reinterpret_cast<const char*>(&Value), 4);
    Bytes += static_cast<char>(F.AB * 4 + F.BC * 2 + F.CA);
  }
  return Bytes;
}

const auto& ArrayOf(const TASEMeshVertexList& List) { return List.Vertices; }
const auto& ArrayOf(const TASEMeshTVertexList& List) { return List.TVertices; }
const auto& ArrayOf(const TASEMeshTFaceList& List) { return List.TFaces; }
const auto& ArrayOf(const TASEMeshFaceList& List) { return List.Faces; }

struct TOutcome {
  std::string Error;
  std::string Elements;
  std::int32_t Position = 0;
  std::int32_t Level = 0;
  std::int64_t MemoryBytesLeft = 0;
  // The slots a line named, and the first that none did.
  std::size_t Named = 0;
  std::size_t FirstUnnamed = 0;
  bool operator==(const TOutcome&) const = default;
};

template <class List>
TOutcome Read(std::string_view Text, bool Detecting, TExecutor& Executor, const TParallelListOptions* Options) {
  TOutcome Outcome;
  TTokenStream Stream = TTokenStream::OverBytes(Text, TReadOptions{.Executor = &Executor});
  if (!Detecting) Stream.FloatReader().ReadFloat("0.5");
  List Into;
  try {
    if (!Options || !ReadListInParallel(Stream, Into, *Options)) Into.Parse(Stream);
  } catch (const Error& Failure) {
    Outcome.Error = Failure.what();
  }
  Outcome.Elements = BytesOf(ArrayOf(Into));
  Outcome.Position = Stream.Position();
  Outcome.Level = Stream.Level();
  Outcome.MemoryBytesLeft = Stream.MemoryBytesLeft();
  Outcome.Named = Into.Named.CountBelow(ArrayOf(Into).size());
  Outcome.FirstUnnamed = Into.Named.FirstUnnamedBelow(ArrayOf(Into).size());
  return Outcome;
}

template <class List>
void Compare(std::string_view Text, bool Detecting, std::size_t ChunkBytes) {
  TParallelListOptions Options;
  Options.MinimumBlockBytes = 0;
  Options.ChunkBytes = ChunkBytes;
  TExecutor Two(2);
  Require(Read<List>(Text, Detecting, Two, &Options) == Read<List>(Text, Detecting, Two, nullptr));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 2) return 0;
  const bool Detecting = (Data[0] & 4) != 0;
  const std::size_t ChunkBytes = 1 + std::size_t{Data[1]} * 2;
  const std::string_view Text(reinterpret_cast<const char*>(Data) + 2, Size - 2);
  switch (Data[0] & 3) {
    case 0:
      Compare<TASEMeshVertexList>(Text, Detecting, ChunkBytes);
      break;
    case 1:
      Compare<TASEMeshTVertexList>(Text, Detecting, ChunkBytes);
      break;
    case 2:
      Compare<TASEMeshTFaceList>(Text, Detecting, ChunkBytes);
      break;
    default:
      Compare<TASEMeshFaceList>(Text, Detecting, ChunkBytes);
      break;
  }
  return 0;
}
