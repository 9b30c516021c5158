// Feeds arbitrary bytes to the OBJ reader. A read either raises
// meshferry::Error or gives a document whose lists hold together; each of
// its first objects, and the whole file merged, either raises Error or makes
// a whole XM mesh, which written as OBJ and read again must come back the
// same, the texture V as 1 - (1 - V) in double (docs/formats.md). Anything
// else is a finding.

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "obj/ObjDocument.h"
#include "obj/ObjToXm.h"
#include "obj/ObjWriter.h"
#include "platform/Error.h"

namespace {

using namespace meshferry;

void Require(bool Condition) {
  if (!Condition) std::abort();
}

std::string TemporaryFolder() {
  char Template[] = "/tmp/meshferry-objfuzz-XXXXXX";
  Require(::mkdtemp(Template) != nullptr);
  return Template;
}

void CheckRange(const TObjRange& Range, std::size_t Size) { Require(Range.Begin <= Range.End && Range.End <= Size); }

void CheckDocument(const TObjDocument& Document) {
  Require(Document.PositionLines.size() == Document.Positions.size());
  for (const TObjCorner& Corner : Document.Corners) {
    Require(Corner.Position >= 0 && std::size_t(Corner.Position) < Document.Positions.size());
    Require(Corner.Texture == TObjCorner::kNoTexture ||
            (Corner.Texture >= 0 && std::size_t(Corner.Texture) < Document.Textures.size()));
  }
  std::size_t Corners = 0;
  for (const TObjFace& Face : Document.Faces) {
    Require(Face.FirstCorner == Corners && Face.CornerCount >= 3);
    Corners += Face.CornerCount;
  }
  Require(Corners == Document.Corners.size());
  for (const TObjObject& Object : Document.Objects) {
    CheckRange(Object.Positions, Document.Positions.size());
    CheckRange(Object.Textures, Document.Textures.size());
    CheckRange(Object.Faces, Document.Faces.size());
  }
}

bool SameFloat(float A, float B) { return std::bit_cast<std::uint32_t>(A) == std::bit_cast<std::uint32_t>(B); }

void CheckWhole(const xmmesh& Mesh) {
  CheckMeshIsWhole(Mesh);
  const XmHeader& H = Mesh.Header;
  Require(H.IndexCount == 3 * H.FaceCount && Mesh.Indices.size() == std::size_t(H.IndexCount));
  for (std::uint16_t Index : Mesh.Indices) Require(Index < H.VertexCount);
  for (const XmTexturedVertex& V : Mesh.TexturedVertices) Require(V.Attrib == kWrittenAttrib);
  for (const XmPlainVertex& V : Mesh.PlainVertices) Require(V.Attrib == kWrittenAttrib);
}

// The mesh written as OBJ and read back: the same mesh.
void CheckTrip(const xmmesh& Mesh, const std::string& Folder) {
  const std::string Path = Folder + "/trip.obj";
  WriteObjFile(Path, Mesh, "fuzz");
  const TObjDocument Again = LoadObjFile(Path);
  Require(Again.Objects.size() == 1);
  const xmmesh Back = BuildObjXmMesh(Again, 0);
  Require(Back.Indices == Mesh.Indices && Back.Header.VertexCount == Mesh.Header.VertexCount);
  if (Mesh.Header.VertexCount == 0) return;  // no "vt" line shows the layout
  Require(std::memcmp(&Back.Header, &Mesh.Header, sizeof Mesh.Header) == 0);
  for (std::size_t I = 0; I < Mesh.PlainVertices.size(); ++I) {
    const XmPlainVertex &A = Mesh.PlainVertices[I], &B = Back.PlainVertices[I];
    Require(SameFloat(A.X, B.X) && SameFloat(A.Y, B.Y) && SameFloat(A.Z, B.Z));
  }
  for (std::size_t I = 0; I < Mesh.TexturedVertices.size(); ++I) {
    const XmTexturedVertex &A = Mesh.TexturedVertices[I], &B = Back.TexturedVertices[I];
    Require(SameFloat(A.X, B.X) && SameFloat(A.Y, B.Y) && SameFloat(A.Z, B.Z) && SameFloat(A.U, B.U));
    Require(SameFloat(B.V, static_cast<float>(1.0 - (1.0 - double(A.V)))));
  }
}

template <class Build>
void TryBuild(const Build& Make, const std::string& Folder) {
  xmmesh Mesh;
  try {
    Mesh = Make();
  } catch (const Error&) {
    return;
  }
  CheckWhole(Mesh);
  CheckTrip(Mesh, Folder);
}

// The text read word by word: the failure's message, or empty and the
// document.
std::string ReadWordByWord(std::string_view Text, TObjDocument& Document) {
  try {
    Document = ReadObjText(Text, TObjScan::WordByWord);
  } catch (const Error& Failure) {
    return Failure.what();
  }
  return {};
}

bool SameLists(const TObjDocument& A, const TObjDocument& B) {
  const auto Same = [](const auto& X, const auto& Y) {
    return X.size() == Y.size() && (X.empty() || std::memcmp(X.data(), Y.data(), X.size() * sizeof(X[0])) == 0);
  };
  if (A.Faces.size() != B.Faces.size() || A.Objects.size() != B.Objects.size()) return false;
  for (std::size_t I = 0; I < A.Faces.size(); ++I)
    if (A.Faces[I].FirstCorner != B.Faces[I].FirstCorner || A.Faces[I].CornerCount != B.Faces[I].CornerCount ||
        A.Faces[I].Line != B.Faces[I].Line)
      return false;
  for (std::size_t I = 0; I < A.Corners.size(); ++I)
    if (A.Corners[I].Position != B.Corners[I].Position || A.Corners[I].Texture != B.Corners[I].Texture) return false;
  return Same(A.Positions, B.Positions) && Same(A.Textures, B.Textures) && A.PositionLines == B.PositionLines &&
         A.Corners.size() == B.Corners.size() && A.NormalCount == B.NormalCount &&
         A.PassedOver.size() == B.PassedOver.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string Folder = TemporaryFolder();
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  // The fast scan reads what the word-by-word one reads, or fails as it does.
  TObjDocument Reference;
  const std::string ReferenceFailure = ReadWordByWord(Text, Reference);
  TObjDocument Document;
  try {
    Document = ReadObjText(Text);
  } catch (const Error& Failure) {
    Require(ReferenceFailure == Failure.what());
    return 0;
  }
  Require(ReferenceFailure.empty() && SameLists(Document, Reference));
  CheckDocument(Document);
  for (std::size_t I = 0; I < std::min<std::size_t>(Document.Objects.size(), 3); ++I)
    TryBuild([&] { return BuildObjXmMesh(Document, I); }, Folder);
  TryBuild([&] { return BuildMergedObjXmMesh(Document); }, Folder);
  return 0;
}
