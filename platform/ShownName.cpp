#include "platform/ShownName.h"

#include <cstdint>

namespace meshferry {

namespace {

// The length of the UTF-8 character at Text[At], or 0 when the bytes there
// are no character: a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate or a value beyond U+10FFFF.
std::size_t CharacterLength(std::string_view Text, std::size_t At) {
  const auto Byte = [&](std::size_t K) { return static_cast<std::uint8_t>(Text[At + K]); };
  const std::uint8_t Lead = Byte(0);
  if (Lead < 0x80) return 1;
  std::size_t Length;
  std::uint32_t Code;
  if (Lead >= 0xC2 && Lead <= 0xDF) {
    Length = 2;
    Code = Lead & 0x1F;
  } else if (Lead >= 0xE0 && Lead <= 0xEF) {
    Length = 3;
    Code = Lead & 0x0F;
  } else if (Lead >= 0xF0 && Lead <= 0xF4) {
    Length = 4;
    Code = Lead & 0x07;
  } else {
    return 0;
  }
  if (Text.size() - At < Length) return 0;
  for (std::size_t K = 1; K < Length; ++K) {
    if ((Byte(K) & 0xC0) != 0x80) return 0;
    Code = Code << 6 | (Byte(K) & 0x3F);
  }
  const bool Overlong = (Length == 3 && Code < 0x800) || (Length == 4 && Code < 0x10000);
  if (Overlong || (Code >= 0xD800 && Code <= 0xDFFF) || Code > 0x10FFFF) return 0;
  return Length;
}

bool IsControl(std::string_view Character) {
  const auto Lead = static_cast<std::uint8_t>(Character[0]);
  if (Character.size() == 1) return Lead < 0x20 || Lead == 0x7F;
  // U+0080 .. U+009F, which some terminals take for escape sequences.
  return Character.size() == 2 && Lead == 0xC2 && static_cast<std::uint8_t>(Character[1]) < 0xA0;
}

// The bytes to escape, one character or stray byte at a time: Visit(Bytes,
// Escaped) for each. True when any is escaped.
template <class Visit>
bool EachPiece(std::string_view Name, Visit&& Piece) {
  bool Any = false;
  for (std::size_t At = 0; At < Name.size();) {
    const std::size_t Length = CharacterLength(Name, At);
    const std::string_view Bytes = Name.substr(At, Length ? Length : 1);
    const bool Escaped = Length == 0 || IsControl(Bytes);
    Any |= Escaped;
    Piece(Bytes, Escaped);
    At += Bytes.size();
  }
  return Any;
}

// Inside $'...': the letter escapes the shell knows, else three octal digits.
void AppendEscaped(std::string& Out, std::uint8_t Byte) {
  static constexpr char kLetters[] = "abtnvfr";  // 7 .. 13
  if (Byte >= 7 && Byte <= 13) {
    Out += '\\';
    Out += kLetters[Byte - 7];
    return;
  }
  Out += '\\';
  Out += static_cast<char>('0' + (Byte >> 6));
  Out += static_cast<char>('0' + ((Byte >> 3) & 7));
  Out += static_cast<char>('0' + (Byte & 7));
}

}  // namespace

std::string ShownName(std::string_view Name) {
  if (!EachPiece(Name, [](std::string_view, bool) {})) return std::string(Name);
  // Plain text goes between single quotes, a quote as \', escaped bytes as
  // $'...': the pieces follow each other with nothing between them.
  enum class TIn { Nothing, Quotes, Escapes } In = TIn::Quotes;
  std::string Out = "'";
  const auto Leave = [&] {
    if (In != TIn::Nothing) Out += '\'';
    In = TIn::Nothing;
  };
  EachPiece(Name, [&](std::string_view Bytes, bool Escaped) {
    if (Escaped) {
      if (In != TIn::Escapes) {
        Leave();
        Out += "$'";
        In = TIn::Escapes;
      }
      for (char Byte : Bytes) AppendEscaped(Out, static_cast<std::uint8_t>(Byte));
      return;
    }
    if (Bytes == "'") {
      Leave();
      Out += "\\''";
      In = TIn::Quotes;
      return;
    }
    if (In != TIn::Quotes) {
      Leave();
      Out += '\'';
      In = TIn::Quotes;
    }
    Out += Bytes;
  });
  Leave();
  return Out;
}

}  // namespace meshferry
