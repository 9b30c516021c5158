#pragma once
// The reference token stream: a stream of any syntax (any set of
// separators, any two braces) that finds its tokens one byte at a time. It
// is the plain definition of a token stream, which the production stream
// (ase/TokenStream.h), with its fixed syntax and its block scan, is checked
// against; with the default syntax the two hand out the same tokens at the
// same positions, levels and line numbers, and raise the same errors.

#include <array>
#include <string>
#include <string_view>
#include <utility>

#include "ase/TokenStream.h"

namespace meshferry {

// A set of the 256 byte values.
class TByteSet {
 public:
  bool Contains(char Byte) const { return Members_[static_cast<unsigned char>(Byte)]; }
  void Add(unsigned char Byte) { Members_[Byte] = true; }
  void Remove(unsigned char Byte) { Members_[Byte] = false; }

 private:
  std::array<bool, 256> Members_{};
};

// What splits a text into tokens and which tokens move Level. By default
// that of every ASE file.
struct TTokenSyntax {
  TByteSet Separators = DefaultSeparators();
  std::string OpenBrace{kOpenBrace};
  std::string CloseBrace{kCloseBrace};

  static TByteSet DefaultSeparators() {
    TByteSet Set;
    for (int Byte = 0; Byte < 256; ++Byte)
      if (IsDefaultSeparator(static_cast<char>(Byte))) Set.Add(static_cast<unsigned char>(Byte));
    return Set;
  }
};

class TReferenceTokenStream final : public TTokenStreamBase {
 public:
  // Over bytes the caller owns and keeps alive as long as the stream,
  // prepared as the production stream prepares them (mark, encoding, NUL).
  static TReferenceTokenStream OverBytes(std::string_view Bytes, TTokenSyntax Syntax = {}) {
    return TReferenceTokenStream(Bytes, std::move(Syntax));
  }

  const TTokenSyntax& Syntax() const { return Syntax_; }

  // The next token, or the empty view at the end of the text.
  std::string_view NextToken() {
    const TTokenBounds Bounds = FindTokenByteByByte([this](char Byte) { return Syntax_.Separators.Contains(Byte); });
    return HandOut(Bounds, Syntax_.OpenBrace, Syntax_.CloseBrace);
  }

 private:
  TReferenceTokenStream(std::string_view Bytes, TTokenSyntax Syntax)
      : TTokenStreamBase(TBorrowTag{}, Bytes, SerialExecutor()), Syntax_(std::move(Syntax)) {}

  TTokenSyntax Syntax_;
};

}  // namespace meshferry
