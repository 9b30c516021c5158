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

namespace meshferry {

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

// Where the first Byte of Bytes stands, or Bytes.size() when there is none.
// A long text is searched in stretches on every core, since one core alone
// would take a tenth of the time all of them take to parse the text.
std::size_t FindFirstByte(std::string_view Bytes, char Byte);

}  // namespace meshferry
