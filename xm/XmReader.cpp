/*
 * Loads an XM file in one forward pass: header, vertices, indices. openxm compares the file's size
 * with what the header announces before it sizes an array, so a false count costs no memory. Once
 * the header has passed, ReadRecords fetches the records in chunks and hands each one to a small
 * decoder that stores it by index. Numbers are put together from single bytes, so the result does
 * not depend on the host's byte order.
 */
#include "xm/XmReader.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/DynamicArray.h"
#include "platform/Error.h"
#include "platform/File.h"

namespace meshferry {

namespace {

constexpr std::int64_t kHeaderSize = sizeof(XmHeader);

// Little-endian int32 from four bytes, whatever the host's byte order.
std::int32_t LoadInt32(const unsigned char* Bytes) {
  // Each byte is widened to unsigned before its shift; as a plain int, a top byte of 0x80 or more
  // would not fit after a shift by 24.
  std::uint32_t Value = std::uint32_t(Bytes[0]) | std::uint32_t(Bytes[1]) << 8 |
                        std::uint32_t(Bytes[2]) << 16 | std::uint32_t(Bytes[3]) << 24;
  return static_cast<std::int32_t>(Value);
}

float LoadFloat(const unsigned char* Bytes) {
  std::uint32_t Bits = static_cast<std::uint32_t>(LoadInt32(Bytes));
  float Value;
  // Copying the bits keeps the stored pattern, where a numeric conversion would turn 0x3F800000
  // into 1065353216.0 instead of 1.0.
  std::memcpy(&Value, &Bits, sizeof Value);
  return Value;
}

XmHeader DecodeHeader(const unsigned char* Bytes) {
  XmHeader Header;
  Header.MeshType = LoadInt32(Bytes);
  Header.FaceCount = LoadInt32(Bytes + 4);
  Header.VertexFormat = LoadInt32(Bytes + 8);
  Header.VertexStride = LoadInt32(Bytes + 12);
  Header.VertexCount = LoadInt32(Bytes + 16);
  Header.IndexCount = LoadInt32(Bytes + 20);
  return Header;
}

// A negative count, or one whose array would pass 2^31 - 1 bytes, names no
// array at all: a range error, judged before the file's size is compared
// with what the header announces.
// The header field at Offset, named in the failure's place.
struct THeaderField {
  std::int64_t Offset;
  const char* Name;
};

constexpr THeaderField kVertexStrideField{12, "vertex stride"};
constexpr THeaderField kVertexCountField{16, "vertex count"};
constexpr THeaderField kIndexCountField{20, "index count"};

TErrorPlace FieldPlace(THeaderField Field) { return {0, Field.Offset, Field.Name}; }

void CheckCount(std::int32_t Count, std::int64_t ElementSize, THeaderField Field) {
  // ElementSize is 64-bit, so the product is too and cannot wrap before the comparison. With
  // 2-byte indices 0x3FFFFFFF passes at 2147483646 bytes and 0x40000000 fails at 2147483648.
  if (Count < 0 || Count * ElementSize > std::numeric_limits<std::int32_t>::max())
    throw Error(kRangeCheckError, FieldPlace(Field));
}

[[noreturn]] void RaiseLength(const std::string& Path, std::uint64_t FileSize, const std::string& Why) {
  throw Error("\"" + AbsolutePath(Path) + "\" is " + std::to_string(FileSize) + " bytes long, " + Why);
}

// The order decides which fault is reported when a header has several: index count, stride, vertex
// count, then file size. The stride has to come before the vertex count, whose limit is worked out
// from it.
void CheckHeader(const XmHeader& Header, const std::string& Path, std::uint64_t FileSize) {
  CheckCount(Header.IndexCount, 2, kIndexCountField);
  if (Header.VertexStride != kPlainStride && Header.VertexStride != kTexturedStride)
    throw Error("\"" + AbsolutePath(Path) + "\" has vertex stride " + std::to_string(Header.VertexStride) +
                    "; only 16 and 24 are XM vertex layouts",
                FieldPlace(kVertexStrideField));
  CheckCount(Header.VertexCount, Header.VertexStride, kVertexCountField);
  // Each array may come close to 2^31 bytes, so their sum needs 64 bits. Four plain vertices and
  // three indices give 24 + 64 + 6 = 94.
  const std::int64_t Announced = kHeaderSize + std::int64_t(Header.VertexCount) * Header.VertexStride +
                                 std::int64_t(Header.IndexCount) * 2;
  if (FileSize < static_cast<std::uint64_t>(Announced))
    RaiseLength(Path, FileSize, "but its header announces " + std::to_string(Announced) + " bytes");
}

// Reads exactly Count bytes; the size check has made sure they are there,
// so a short read means the file changed under us.
void ReadExactly(TInputFile& File, void* Buffer, std::size_t Count) {
  if (File.Read(Buffer, Count) != Count)
    throw Error("\"" + AbsolutePath(File.Path()) + "\" ended while it was being read");
}

// Decodes Count records of RecordSize bytes in chunks, so reading needs no
// second copy of a big mesh.
template <class Decode>
void ReadRecords(TInputFile& File, std::size_t Count, std::size_t RecordSize, Decode DecodeRecord) {
  constexpr std::size_t kChunkBytes = 1 << 16;
  // Chunks hold whole records, so none is split between two reads: 65536 / 24 gives 2730 records,
  // or 65520 bytes.
  const std::size_t PerChunk = kChunkBytes / RecordSize;
  std::vector<unsigned char> Bytes(PerChunk * RecordSize);
  for (std::size_t First = 0; First < Count; First += PerChunk) {
    // The last chunk may be smaller: 3000 textured records are read as 2730 and then 270. A Count
    // of 0 reads nothing.
    const std::size_t InChunk = std::min(PerChunk, Count - First);
    ReadExactly(File, Bytes.data(), InChunk * RecordSize);
    for (std::size_t I = 0; I < InChunk; ++I) DecodeRecord(First + I, Bytes.data() + I * RecordSize);
  }
}

template <class Vertex>
void ReadVertices(TInputFile& File, std::vector<Vertex>& Vertices, std::int32_t Count) {
  // The array gets its length first, because the decoder below stores by index instead of
  // appending.
  SetLength(Vertices, Count);
  ReadRecords(File, Vertices.size(), sizeof(Vertex), [&](std::size_t I, const unsigned char* Record) {
    Vertex& Out = Vertices[I];
    Out.X = LoadFloat(Record);
    Out.Y = LoadFloat(Record + 4);
    Out.Z = LoadFloat(Record + 8);
    std::memcpy(Out.Attrib.data(), Record + 12, 4);
    // This has to be decided at compile time, since XmPlainVertex has no U or V and the branch
    // would not compile for it.
    if constexpr (sizeof(Vertex) == sizeof(XmTexturedVertex)) {
      Out.U = LoadFloat(Record + 16);
      Out.V = LoadFloat(Record + 20);
    }
  });
}

void ReadIndices(TInputFile& File, std::vector<std::uint16_t>& Indices, std::int32_t Count) {
  SetLength(Indices, Count);
  ReadRecords(File, Indices.size(), 2, [&](std::size_t I, const unsigned char* Bytes) {
    Indices[I] = static_cast<std::uint16_t>(Bytes[0] | Bytes[1] << 8);
  });
}

}  // namespace

void openxm(const std::string& Path, xmmesh& Mesh) {
  TInputFile File(Path);
  // The size is tested before the first read, so a 10-byte file gets a message about its length
  // and not the one for a file that ended while being read.
  const std::uint64_t FileSize = File.Size();
  if (FileSize < static_cast<std::uint64_t>(kHeaderSize))
    RaiseLength(Path, FileSize, "too short for the 24-byte XM header");
  unsigned char HeaderBytes[kHeaderSize];
  ReadExactly(File, HeaderBytes, sizeof HeaderBytes);
  // The header goes into Mesh before it is checked, so after a refusal Mesh holds the refused
  // header beside its earlier arrays.
  Mesh.Header = DecodeHeader(HeaderBytes);
  CheckHeader(Mesh.Header, Path, FileSize);
  if (Mesh.Header.VertexStride == kTexturedStride)
    ReadVertices(File, Mesh.TexturedVertices, Mesh.Header.VertexCount);
  else
    ReadVertices(File, Mesh.PlainVertices, Mesh.Header.VertexCount);
  // The indices follow the vertices directly, so they must be read after them.
  ReadIndices(File, Mesh.Indices, Mesh.Header.IndexCount);
}

}  // namespace meshferry
