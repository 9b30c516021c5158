/*
 * Turns a mesh into XM bytes and puts them into a file. WriteXm checks the mesh, stores the header
 * and passes the vertex array chosen by the stride to WriteRecords, which copies whole arrays or
 * stores field by field. The Store functions write at a pointer and return the position after what
 * they wrote, so calls can be chained. The writing functions reserve room in the output, fill it
 * and report the end through Advance. MakeXmFile and WriteXmFile wrap this in an output file that
 * is put in place by a separate commit.
 */
#include "xm/XmWriter.h"

#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>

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
  // The innermost call runs first, so X lands at byte 0, Y at 4 and Z at 8, and the attribute
  // bytes follow at 12.
  Out = StoreFloat(StoreFloat(StoreFloat(Out, X), Y), Z);
  std::memcpy(Out, Attrib.data(), Attrib.size());
  return Out + Attrib.size();
}

void WriteHeader(TBufferedOutput& Out, const XmHeader& H) {
  // The six fields fill exactly the 24 bytes reserved, so P ends where the reserved room ends.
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
  // Count comes from the header and may be less than the array's size; the elements after it stay
  // out of the file.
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

// The records in memory are the file's bytes: little-endian IEEE floats and
// integers, the fields in the file's order without padding (the sizes are
// checked where the records are declared).
constexpr bool kMemoryIsFileLayout =
    std::endian::native == std::endian::little && std::numeric_limits<float>::is_iec559 &&
    offsetof(XmPlainVertex, Attrib) == 12 && offsetof(XmTexturedVertex, Attrib) == 12 &&
    offsetof(XmTexturedVertex, U) == 16 && offsetof(XmTexturedVertex, V) == 20;

// Usable only where kMemoryIsFileLayout holds, as the elements go out exactly as they lie in
// memory. Two plain vertices make one block of 32 bytes.
template <class T>
void WriteWhole(TBufferedOutput& Out, const std::vector<T>& Array, std::size_t Count) {
  Out.Append({reinterpret_cast<const char*>(Array.data()), Count * sizeof(T)});
}

template <class Vertex>
void WriteRecords(TBufferedOutput& Out, const std::vector<Vertex>& Vertices, const xmmesh& Mesh, TXmCopy Copy) {
  // CheckMeshIsWhole has already refused negative counts, which would become huge in these
  // conversions.
  const auto Count = static_cast<std::size_t>(Mesh.Header.VertexCount);
  const auto Indices = static_cast<std::size_t>(Mesh.Header.IndexCount);
  // Whole is a request: on a machine with another memory layout it takes the field-by-field branch
  // too.
  if (kMemoryIsFileLayout && Copy == TXmCopy::Whole) {
    WriteWhole(Out, Vertices, Count);
    WriteWhole(Out, Mesh.Indices, Indices);
  } else {
    WriteVertices(Out, Vertices, Count);
    WriteIndices(Out, Mesh.Indices, Indices);
  }
}

}  // namespace

void WriteXm(TBufferedOutput& Out, const xmmesh& Mesh, TXmCopy Copy) {
  // The check comes before the header, so a refused mesh puts no bytes into Out.
  CheckMeshIsWhole(Mesh);
  WriteHeader(Out, Mesh.Header);
  if (Mesh.Header.VertexStride == kTexturedStride)
    WriteRecords(Out, Mesh.TexturedVertices, Mesh, Copy);
  else
    WriteRecords(Out, Mesh.PlainVertices, Mesh, Copy);
}

bool WriteXmFile(const std::string& Path, const xmmesh& Mesh, const TReplaceQuestion& Question) {
  // The temporary pointer lives until the end of the full expression, so the file object outlasts
  // CommitFile.
  return CommitFile(*MakeXmFile(Path, Mesh), Question);
}

std::unique_ptr<TAtomicOutputFile> MakeXmFile(const TOutputPath& Path, const xmmesh& Mesh) {
  // WriteXm checks again, but doing it here refuses a bad mesh before MakeFile is called.
  CheckMeshIsWhole(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::CannotCreate,
                  [&Mesh](TBufferedOutput& Out) { WriteXm(Out, Mesh); });
}

}  // namespace meshferry
