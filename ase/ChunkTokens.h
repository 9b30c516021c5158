#pragma once
// The tokens of one chunk of a large mesh list, for the chunk readers
// (ase/ParallelLists.cpp): the same tokens a TTokenStream with the default
// separators hands out over the same bytes.
//
// The chunk is indexed a few thousand tokens ahead of the one handed out:
// each 64 bytes are classified at once (ase/BlockScanner.h), and the token
// starts and ends are taken straight out of the masks, a few instructions a
// token. Handing out a token is then a look into two small arrays, where a
// stream's NextToken would scan the bytes again token by token. The arrays
// have a fixed size, so a chunk of one endless line costs no more memory.
//
// A chunk is all list lines: no brace changes a level in it (the readers
// refuse a "{" and the chunk holds no "}"), and the byte before it and its
// own last byte are separators, so every token lies wholly inside it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "ase/BlockScanner.h"

namespace meshferry {

class TChunkTokens {
 public:
  // The tokens of [Begin, End); bytes up to Readable (at or after End) may
  // be read. Classify must hand out the default separators' masks.
  TChunkTokens(const char* Begin, const char* End, const char* Readable, TSeparatorMaskFunction Classify);

  // The next token, or the empty view after the last.
  std::string_view Next() {
    if (Count_ - Next_ < 2 && !IndexMore()) return {};
    const std::uint32_t Start = Bounds_[Next_];
    const std::uint32_t Length = Bounds_[Next_ + 1] - Start;
    Next_ += 2;
    return {Begin_ + Start, Length};
  }

  // Whether eight bytes from the start of a token of this chunk on may be read.
  bool HasSlack(std::string_view Token) const { return Readable_ - Token.data() >= 8; }
  // Whether eight bytes after the end of a token of this chunk may be read.
  bool HasSlackAfter(std::string_view Token) const {
    return Readable_ - (Token.data() + Token.size()) >= 8;
  }

 private:
  static constexpr std::size_t kCapacity = 8192;

  // Indexes blocks until the array is nearly full or the chunk is done;
  // false when no token is left.
  bool IndexMore();
  // The blocks of one IndexMore, each classified by ClassifyBlock.
  template <class TClassifyBlock>
  void IndexBlocks(TClassifyBlock ClassifyBlock);
  // The same with the AVX2 classifier inline, where Classify_ is that one.
  void IndexBlocksAvx2();

  const char* Begin_;
  std::size_t Size_;
  const char* Readable_;
  TSeparatorMaskFunction Classify_;
  bool InlineAvx2_;
  std::size_t Offset_ = 0;  // of the next block to index
  bool BeforeIsSeparator_ = true;
  // Where each token starts and where it ends (one past its last byte), in
  // turn: the places where a separator meets a byte that is none.
  std::unique_ptr<std::uint32_t[]> Bounds_;
  std::size_t Count_ = 0;
  std::size_t Next_ = 0;  // the start of the next token to hand out
};

}  // namespace meshferry
