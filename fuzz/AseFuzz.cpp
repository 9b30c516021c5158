// Feeds arbitrary bytes to the ASE reader twice: as a whole document (then
// converted to an XM mesh) and as the block of one geometry object. Either may load or raise
// meshferry::Error; anything else (a crash, a sanitizer report, another
// exception, a broken tree) is a finding. The token stream the parsers read
// must also hand out what the byte-at-a-time reference stream hands out.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ase/ASE.h"
#include "ase/ReferenceTokenStream.h"
#include "convert/AseToXm.h"
#include "platform/Error.h"

namespace {

using namespace meshferry;

void Require(bool Condition) {
  if (!Condition) std::abort();
}

// The memory of the lists a file can make is bounded by its size (and the
// token stream's small allowance), and the two vertex normal arrays always
// stay in step.
template <class Element>
std::size_t BytesOf(const std::vector<Element>& List) {
  return List.size() * sizeof(Element);
}

std::size_t CheckMesh(const TASEMesh& Mesh) {
  std::size_t Bytes = 0;
  if (Mesh.VertexList) Bytes += BytesOf(Mesh.VertexList->Vertices);
  if (Mesh.FaceList) Bytes += BytesOf(Mesh.FaceList->Faces);
  if (Mesh.TVertexList) Bytes += BytesOf(Mesh.TVertexList->TVertices);
  if (Mesh.CVertexList) Bytes += BytesOf(Mesh.CVertexList->CVertices);
  if (Mesh.TFaceList) Bytes += BytesOf(Mesh.TFaceList->TFaces);
  if (Mesh.CFaceList) Bytes += BytesOf(Mesh.CFaceList->CFaces);
  if (Mesh.Normals) {
    Require(Mesh.Normals->VertexNormals.size() == Mesh.Normals->VertexNormalIndices.size());
    Bytes += BytesOf(Mesh.Normals->FaceNormals);
  }
  return Bytes;
}

std::size_t CheckObject(const TASEGeomObject& Object) { return Object.Mesh ? CheckMesh(*Object.Mesh) : 0; }

void CheckDocument(const TASEFile& Document, std::size_t Size) {
  std::size_t Bytes = 0;
  for (const auto& Object : Document.GeomObjects) Bytes += CheckObject(*Object);
  for (const auto& Group : Document.Groups)
    for (const auto& Object : Group->GeomObjects) Bytes += CheckObject(*Object);
  if (Document.MaterialList) Bytes += BytesOf(Document.MaterialList->Materials);
  // Replaced lists are gone, so what is left can only be less than was claimed.
  Require(Bytes <= Size + kMemoryAllowance);
  try {
    Document.GeomObject(static_cast<std::ptrdiff_t>(Document.GeomObjects.size()));
    Require(false);
  } catch (const Error&) {
  }
}

// The next token into Token; false when the stream raised instead.
template <class Stream>
bool Next(Stream& From, std::string_view& Token) {
  try {
    Token = From.NextToken();
    return true;
  } catch (const Error&) {
    return false;
  }
}

// The same tokens, positions and levels, to the same end or the same error.
void CheckStreamsAgree(std::string_view Bytes) {
  TTokenStream Fast = TTokenStream::OverBytes(Bytes);
  TReferenceTokenStream Plain = TReferenceTokenStream::OverBytes(Bytes);
  for (;;) {
    std::string_view FastToken, PlainToken;
    const bool FastGave = Next(Fast, FastToken);
    Require(Next(Plain, PlainToken) == FastGave);
    Require(Fast.Position() == Plain.Position() && Fast.Level() == Plain.Level());
    if (!FastGave) return;
    Require(FastToken == PlainToken);
    if (FastToken.empty()) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Bytes(reinterpret_cast<const char*>(Data), Size);
  {
    TASEFile Document;
    try {
      Document.LoadFromBytes(Bytes);
    } catch (const Error&) {
    }
    CheckDocument(Document, Size);
    // Whatever was read, building the XM mesh either refuses it or gives a
    // mesh whose arrays hold all that its header names.
    try {
      CheckMeshIsWhole(BuildXmMesh(Document));
    } catch (const Error&) {
    }
  }
  {
    TASEGeomObject Object;
    try {
      ParseGeomObject(Bytes, Object);
    } catch (const Error&) {
    }
    Require(CheckObject(Object) <= Size + kMemoryAllowance);
  }
  CheckStreamsAgree(Bytes);
  return 0;
}
