#pragma once
// The room every reader of a text format gives what it keeps beyond what
// the file's own size allows it. Real files keep a fraction of their text;
// the allowance is for small hand-made files of near-empty blocks, whose
// records outweigh their few bytes. 16 MiB lets some sixty thousand empty
// ASE materials read, and keeps every command within twice its input and
// 64 MiB, which also hold the program itself.

#include <cstdint>

namespace meshferry {

inline constexpr std::int64_t kReaderMemoryAllowance = std::int64_t{16} << 20;

}  // namespace meshferry
