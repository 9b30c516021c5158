/*
 * Builds a byte string by appending, so the order of the calls is the order of the bytes. Header,
 * Float, Plain and Textured all come down to Int32, and Indices to Index, which leaves the byte
 * order to those two. The appending methods return the object itself, so a whole file can be
 * chained in one expression. Counts are not compared with the records that follow, which lets a
 * test build a file that contradicts its header.
 */
#pragma once
// Hand-made XM file bytes for tests: the layout is six little-endian int32,
// the vertex records, then 16-bit indices.

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace meshferry::testing {

class TXmBytes {
 public:
  TXmBytes& Int32(std::int32_t Value) {
    // The shift works on the unsigned value and the cast keeps the low byte: 24 goes out as 18 00
    // 00 00.
    for (int Shift = 0; Shift < 32; Shift += 8) Bytes_ += static_cast<char>(static_cast<std::uint32_t>(Value) >> Shift);
    return *this;
  }
  TXmBytes& Header(std::int32_t MeshType, std::int32_t FaceCount, std::int32_t VertexFormat, std::int32_t Stride,
                   std::int32_t VertexCount, std::int32_t IndexCount) {
    for (std::int32_t Field : {MeshType, FaceCount, VertexFormat, Stride, VertexCount, IndexCount}) Int32(Field);
    return *this;
  }
  TXmBytes& Float(float Value) {
    std::uint32_t Bits;
    std::memcpy(&Bits, &Value, sizeof Bits);
    return Int32(static_cast<std::int32_t>(Bits));
  }
  TXmBytes& Plain(float X, float Y, float Z, std::uint32_t Attrib = 0x001FF800) {
    return Float(X).Float(Y).Float(Z).Int32(static_cast<std::int32_t>(Attrib));
  }
  TXmBytes& Textured(float X, float Y, float Z, float U, float V, std::uint32_t Attrib = 0x001FF800) {
    return Plain(X, Y, Z, Attrib).Float(U).Float(V);
  }
  TXmBytes& Index(std::uint16_t Value) {
    Bytes_ += static_cast<char>(Value & 0xFF);
    Bytes_ += static_cast<char>(Value >> 8);
    return *this;
  }
  TXmBytes& Indices(std::initializer_list<std::uint16_t> Values) {
    for (std::uint16_t V : Values) Index(V);
    return *this;
  }
  TXmBytes& Raw(const std::string& More) {
    Bytes_ += More;
    return *this;
  }
  const std::string& Bytes() const { return Bytes_; }

 private:
  std::string Bytes_;
};

}  // namespace meshferry::testing
