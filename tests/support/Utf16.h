#pragma once
// UTF-16 forms of 8-bit test texts, the way a newer 3ds Max writes them.

#include <string>
#include <string_view>

namespace meshferry::testing {

// One code unit per byte of Latin1 (bytes above 127 are those characters),
// optionally after the byte-order mark of the chosen order.
inline std::string AsUtf16(std::string_view Latin1, bool BigEndian, bool WithMark) {
  std::string Bytes;
  auto Unit = [&](unsigned Value) {
    const char Low = static_cast<char>(Value & 0xFF), High = static_cast<char>(Value >> 8);
    Bytes += BigEndian ? High : Low;
    Bytes += BigEndian ? Low : High;
  };
  if (WithMark) Unit(0xFEFF);
  for (char Byte : Latin1) Unit(static_cast<unsigned char>(Byte));
  return Bytes;
}

}  // namespace meshferry::testing
