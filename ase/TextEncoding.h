#pragma once
// The character encodings an ASE file arrives in. 3ds Max writes 8-bit text
// by default; newer versions can write UTF-16 (with or without a byte-order
// mark) or UTF-8 with a mark. The reader works on 8-bit text only, so UTF-16
// is transcoded to it first; 8-bit text is used as it stands.

#include <string>
#include <string_view>

namespace meshferry {

enum class TTextEncoding {
  EightBit,   // as it stands, byte for byte
  Utf8Mark,   // 8-bit text after a UTF-8 byte-order mark, which is skipped
  Utf16Le,    // a mark FF FE, or no mark and NULs in most odd bytes of the first ones
  Utf16Be,    // a mark FE FF, or no mark and NULs in most even bytes of the first ones
};

// Judged by the first bytes alone (a mark, or the NULs of the first 256
// code units); anything not recognised is EightBit.
TTextEncoding DetectTextEncoding(std::string_view Bytes);

// "8-bit", "UTF-8 with mark", "UTF-16 LE", "UTF-16 BE".
const char* EncodingName(TTextEncoding Encoding);

// How many bytes of mark the text begins with (0 when it has none).
std::size_t MarkLength(std::string_view Bytes, TTextEncoding Encoding);

// UTF-16 code units (mark removed) as 8-bit text: characters up to 255
// become that byte, every other character (a surrogate pair counts as one)
// becomes '?'. A NUL stays a NUL, so the text still ends there for the
// reader; an odd byte at the very end, half a code unit, is dropped.
std::string Utf16ToEightBit(std::string_view Units, bool BigEndian);

}  // namespace meshferry
