/*
 * Turns a mesh into OBJ text, with all checks done before any output is made. MakeObjFile runs
 * CheckObjWritable and then has WriteObj fill the new file, which WriteObjFile goes on to commit.
 * WriteObj itself checks nothing and indexes the lists by the header's counts. Vertex and face
 * lines are each built in place: room for a longest line is reserved, the parts are written
 * through a moving pointer, and Advance takes the pointer where the line ended.
 */
#include "obj/ObjWriter.h"

#include <cmath>
#include <cstring>
#include <type_traits>

#include "numbers/NumberFormat.h"
#include "obj/ObjNumbers.h"
#include "platform/Error.h"

namespace meshferry {

namespace {

// Room for the longest line of any kind: a keyword, three numbers or
// corners, blanks and the end of the line.
constexpr std::size_t kLongestLine = 4 * kMaxObjNumberText + 2 * kMaxNumberText;

// Adds no closing zero and checks no room; the caller must have reserved it.
char* Text(char* Out, std::string_view Part) {
  std::memcpy(Out, Part.data(), Part.size());
  return Out + Part.size();
}

template <class Vertex>
void WritePositions(TBufferedOutput& Out, const std::vector<Vertex>& Vertices, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I) {
    const Vertex& V = Vertices[I];
    char* P = Text(Out.Reserve(kLongestLine), "v ");
    P = AppendShortestFloat(P, V.X);
    *P++ = ' ';
    P = AppendShortestFloat(P, V.Y);
    *P++ = ' ';
    P = AppendShortestFloat(P, V.Z);
    *P++ = '\n';
    Out.Advance(P);
  }
}

// Goes through the vertices in the same order as WritePositions, so that one number names both
// lines of a vertex.
void WriteTextureCoordinates(TBufferedOutput& Out, const std::vector<XmTexturedVertex>& Vertices, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I) {
    char* P = Text(Out.Reserve(kLongestLine), "vt ");
    P = AppendShortestFloat(P, Vertices[I].U);
    *P++ = ' ';
    P = AppendTextureV(P, Vertices[I].V);
    *P++ = '\n';
    Out.Advance(P);
  }
}

// "a" or "a/a": the same number names the position and the texture
// coordinate of a vertex, as each vertex has one line of each.
char* Corner(char* Out, std::uint16_t Index, bool Textured) {
  char* Number = Out;
  // OBJ counts from 1. Widening first lets index 65535 become 65536 rather than wrap to 0.
  Out = AppendInteger(Out, std::int64_t{Index} + 1);
  if (!Textured) return Out;
  const std::size_t Length = static_cast<std::size_t>(Out - Number);
  *Out++ = '/';
  // Copies the digits just written instead of formatting them again: index 11 gives "12", then
  // "/", then the same two characters, "12/12".
  std::memmove(Out, Number, Length);
  return Out + Length;
}

void WriteFaces(TBufferedOutput& Out, const std::vector<std::uint16_t>& Indices, std::size_t Faces, bool Textured) {
  for (std::size_t F = 0; F < Faces; ++F) {
    char* P = Text(Out.Reserve(kLongestLine), "f ");
    P = Corner(P, Indices[3 * F], Textured);
    *P++ = ' ';
    P = Corner(P, Indices[3 * F + 1], Textured);
    *P++ = ' ';
    P = Corner(P, Indices[3 * F + 2], Textured);
    *P++ = '\n';
    Out.Advance(P);
  }
}

// A name has no length limit, so this line is built in a string and appended, not written into the
// fixed room of kLongestLine. An empty name gives a bare "o" with no blank after it.
void WriteObjectLine(TBufferedOutput& Out, std::string_view Name) {
  std::string Line = "o";
  if (!Name.empty()) Line += ' ';
  // Without the cast, bytes from 0x80 up, as in UTF-8 names, would be negative where char is
  // signed and would be replaced as control characters.
  for (char C : Name) Line += static_cast<unsigned char>(C) < 0x20 || C == 0x7F ? '_' : C;
  Line += '\n';
  Out.Append(Line);
}

template <class Vertex>
void CheckFinite(const std::vector<Vertex>& Vertices, std::size_t Count) {
  for (std::size_t I = 0; I < Count; ++I) {
    const Vertex& V = Vertices[I];
    if (!std::isfinite(V.X) || !std::isfinite(V.Y) || !std::isfinite(V.Z))
      throw Error("vertex " + std::to_string(I) + " has a position that is not finite");
    // Decided at compile time, since plain vertices have no U and V to name.
    if constexpr (std::is_same_v<Vertex, XmTexturedVertex>) {
      if (!std::isfinite(V.U) || !std::isfinite(V.V))
        throw Error("vertex " + std::to_string(I) + " has a texture coordinate that is not finite");
    }
  }
}

// Rounds down: 8 indices make 2 triangles, and the last two are ignored by both the check and the
// writer.
std::size_t WholeTriangles(const xmmesh& Mesh) { return static_cast<std::size_t>(Mesh.Header.IndexCount) / 3; }

}  // namespace

void CheckObjWritable(const xmmesh& Mesh) {
  // Comes first, because the loops below trust the header's counts when they index the lists.
  CheckMeshIsWhole(Mesh);
  const auto Count = static_cast<std::size_t>(Mesh.Header.VertexCount);
  const std::size_t Faces = WholeTriangles(Mesh);
  // I / 3 is the face's number from 0, so a bad index at place 37 is reported as face 12.
  for (std::size_t I = 0; I < 3 * Faces; ++I)
    if (Mesh.Indices[I] >= Count)
      throw Error("face " + std::to_string(I / 3) + " names vertex " + std::to_string(Mesh.Indices[I]) +
                  ", but the vertex list has " + std::to_string(Count) + " entries");
  if (Mesh.Header.VertexStride == kTexturedStride)
    CheckFinite(Mesh.TexturedVertices, Count);
  else
    CheckFinite(Mesh.PlainVertices, Count);
}

void WriteObj(TBufferedOutput& Out, const xmmesh& Mesh, std::string_view Name) {
  const auto Count = static_cast<std::size_t>(Mesh.Header.VertexCount);
  const bool Textured = Mesh.Header.VertexStride == kTexturedStride;
  WriteObjectLine(Out, Name);
  if (Textured) {
    WritePositions(Out, Mesh.TexturedVertices, Count);
    WriteTextureCoordinates(Out, Mesh.TexturedVertices, Count);
  } else {
    WritePositions(Out, Mesh.PlainVertices, Count);
  }
  WriteFaces(Out, Mesh.Indices, WholeTriangles(Mesh), Textured);
}

bool WriteObjFile(const std::string& Path, const xmmesh& Mesh, std::string_view Name,
                  const TReplaceQuestion& Question) {
  // The temporary file object lives until CommitFile has returned.
  return CommitFile(*MakeObjFile(Path, Mesh, Name), Question);
}

std::unique_ptr<TAtomicOutputFile> MakeObjFile(const TOutputPath& Path, const xmmesh& Mesh,
                                               std::string_view Name) {
  CheckObjWritable(Mesh);
  return MakeFile(Path, TAtomicOutputFile::CreateErrors::InOut,
                  [&](TBufferedOutput& Out) { WriteObj(Out, Mesh, Name); });
}

}  // namespace meshferry
