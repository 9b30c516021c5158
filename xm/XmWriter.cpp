#include "xm/XmWriter.h"

#include <cstring>

#include "platform/Error.h"
#include "platform/File.h"

namespace meshferry {

namespace {

char* StoreInt32(char* Out, std::int32_t Value) {
  const auto Bits = static_cast<std::uint32_t>(Value);
  for (int Shift = 0; Shift < 32; Shift += 8) *Out++ = static_cast<char>(Bits >> Shift);
  return Out;
}

char* StoreFloat(char* Out, float Value) {
  std::uint32_t Bits;
  std::memcpy(&Bits, &Value, sizeof Bits);
  return StoreInt32(Out, static_cast<std::int32_t>(Bits));
}

char* StoreCommon(char* Out, float X, float Y, float Z, const std::array<std::uint8_t, 4>& Attrib) {
  Out = StoreFloat(StoreFloat(StoreFloat(Out, X), Y), Z);
  std::memcpy(Out, Attrib.data(), Attrib.size());
  return Out + Attrib.size();
}

void WriteHeader(TBufferedOutput& Out, const XmHeader& H) {
  char* P = Out.Reserve(sizeof(XmHeader));
  for (std::int32_t Field : {H.MeshType, H.FaceCount, H.VertexFormat, H.VertexStride, H.VertexCount, H.IndexCount})
    P = StoreInt32(P, Field);
  Out.Advance(P);
}

void WriteVertex(TBufferedOutput& Out, const XmPlainVertex& V) {
  Out.Advance(StoreCommon(Out.Reserve(sizeof V), V.X, V.Y, V.Z, V.Attrib));
}

void WriteVertex(TBufferedOutput& Out, const XmTexturedVertex& V) {
  char* P = StoreCommon(Out.Reserve(sizeof V), V.X, V.Y, V.Z, V.Attrib);
  Out.Advance(StoreFloat(StoreFloat(P, V.U), V.V));
}

template <class Vertex>
void WriteVertices(TBufferedOutput& Out, const std::vector<Vertex>& Vertices, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I) WriteVertex(Out, Vertices[I]);
}

void WriteIndices(TBufferedOutput& Out, const std::vector<std::uint16_t>& Indices, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I) {
    char* P = Out.Reserve(2);
    P[0] = static_cast<char>(Indices[I] & 0xFF);
    P[1] = static_cast<char>(Indices[I] >> 8);
    Out.Advance(P + 2);
  }
}

}  // namespace

void WriteXm(TBufferedOutput& Out, const xmmesh& Mesh) {
  CheckMeshIsWhole(Mesh);
  const XmHeader& H = Mesh.Header;
  WriteHeader(Out, H);
  if (H.VertexStride == kTexturedStride)
    WriteVertices(Out, Mesh.TexturedVertices, static_cast<std::size_t>(H.VertexCount));
  else
    WriteVertices(Out, Mesh.PlainVertices, static_cast<std::size_t>(H.VertexCount));
  WriteIndices(Out, Mesh.Indices, static_cast<std::size_t>(H.IndexCount));
}

bool WriteXmFile(const std::string& Path, const xmmesh& Mesh, const TReplaceQuestion& Question) {
  return CommitFile(*MakeXmFile(Path, Mesh), Question);
}

std::unique_ptr<TAtomicOutputFile> MakeXmFile(const std::string& Path, const xmmesh& Mesh) {
  CheckMeshIsWhole(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::CannotCreate,
                  [&Mesh](TBufferedOutput& Out) { WriteXm(Out, Mesh); });
}

}  // namespace meshferry
