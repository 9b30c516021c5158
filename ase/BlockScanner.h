#pragma once
// Classifying the bytes of an ASE text 64 at a time: one bit per byte that
// says whether it is one of the five default separators (NUL, tab, LF, CR,
// blank). The token stream finds the ends of its tokens in these masks with
// one count of trailing zeros instead of a table look-up per byte.
//
// Three forms give the same masks: SSE2 (always there on x86-64), AVX2 (when
// the processor has it, chosen at run time) and a portable one for other
// machines and for checking the other two.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/File.h"

namespace meshferry {

class TExecutor;

// The separators of every ASE text: the bytes that end a token.
constexpr bool IsDefaultSeparator(char Byte) {
  return Byte == ' ' || Byte == '\t' || Byte == '\n' || Byte == '\r' || Byte == '\0';
}

// The bytes one mask covers.
inline constexpr std::size_t kScanBlockBytes = 64;

// Bit i is set when Block[i] is a default separator. Block must hold 64
// readable bytes.
using TSeparatorMaskFunction = std::uint64_t (*)(const char* Block);

enum class TBlockClassifier { Portable, Sse2, Avx2 };

// The classifier of that form, or null when this build or this processor
// lacks it.
TSeparatorMaskFunction SeparatorMaskFunction(TBlockClassifier Form);
// The fastest classifier this processor runs.
TSeparatorMaskFunction FastestSeparatorMaskFunction();

// The two bytes whose places a parse looks for ahead of its tokens: the NUL
// that ends the text, and the "}" that ends each large list. Both are found
// for every stretch of the text in one pass over it (on the read's threads for
// a long text, and for a file read in pieces as each piece arrives), so a
// list's end then costs a look into a small table instead of another pass
// over the list's bytes.
class TTextLandmarks : public TPieceVisitor {
 public:
  TTextLandmarks() = default;
  // Found on Executor's threads, telling Progress (if any) of the bytes
  // looked at: the first look at a mapped file's pages reads them in.
  TTextLandmarks(std::string_view Bytes, TExecutor& Executor, TReadProgress* Progress = nullptr);

  // Filled piece by piece instead, as a file arrives; then Attach the bytes.
  void Expect(std::size_t Size) override;
  void Visit(const char* Data, std::size_t Offset, std::size_t Count) override;
  void Attach(std::string_view Bytes) { Bytes_ = Bytes; }

  // Where the first NUL stands, or the size when there is none.
  std::size_t FirstNul() const { return First(0, kNul); }
  // Where the first "}" at or after From stands, or the size when there is none.
  std::size_t NextCloseBrace(std::size_t From) const;
  // Whether these are the landmarks of those very bytes (the same memory).
  bool Cover(std::string_view Bytes) const { return Bytes.data() == Bytes_.data() && Bytes.size() <= Bytes_.size(); }

 private:
  enum TKind { kNul, kCloseBrace, kKinds };
  static constexpr std::size_t kNone = SIZE_MAX;
  std::size_t First(std::size_t Stretch, TKind Kind) const;

  std::string_view Bytes_;
  // For stretch s and kind k, First_[s * kKinds + k] is where the first such
  // byte of that stretch stands, or kNone.
  std::vector<std::size_t> First_;
};

}  // namespace meshferry
