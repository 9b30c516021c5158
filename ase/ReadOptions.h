#pragma once
// What a read of an ASE text is given when it starts and keeps to its end:
// the limits it holds a hostile file to, and how it runs. Both are fixed
// for the whole read; nothing changes them on the way.

#include <cstdint>

#include "ase/BlockScanner.h"
#include "platform/Executor.h"
#include "platform/ReaderMemory.h"

namespace meshferry {

// Deepest nesting of record blocks a file may have. Only the sub-material
// chain can nest without end; real scenes stay within a handful of levels,
// and the limit keeps a hostile file from exhausting the stack.
inline constexpr int kMaxBlockDepth = 256;

// Memory the lists and records of any file may take beyond its own size
// (see TTokenStream::ClaimListBytes and ClaimRecordBytes): the allowance of
// every reader, for small hand-made files whose slots reach a little
// further and whose blocks are near empty.
inline constexpr std::int64_t kMemoryAllowance = kReaderMemoryAllowance;

struct TReadLimits {
  int MaxBlockDepth = kMaxBlockDepth;
  std::int64_t MemoryAllowance = kMemoryAllowance;
};

// How the stream finds the ends of tokens: the block scan with the fastest
// classifier (the default), with one chosen classifier, or byte by byte.
enum class TTokenScan { Fastest, BlockPortable, BlockSse2, BlockAvx2, ByteAtATime };

// Whether this processor and build can scan that way.
bool ScanAvailable(TTokenScan Scan);

// The classifier a block scan of that form uses; null for ByteAtATime.
// A form this processor lacks raises a message that names it.
TSeparatorMaskFunction ClassifierOf(TTokenScan Scan);

// Tokens, positions, levels, the document and every message are the same
// whatever these say; only the time a read takes differs.
struct TReadOptions {
  // The threads the read may use: for the search of a text's landmarks and
  // for large lists. Never null; the default runs all on the calling thread.
  TExecutor* Executor = &SerialExecutor();
  TTokenScan Scan = TTokenScan::Fastest;
  // Large regular mesh lists read in chunks (ase/ParallelLists.h); off for
  // the sequential reader alone, which the chunked one is checked against.
  bool ParallelLists = true;
  // A large file seen through a mapping of the system's cached pages
  // (platform/FileMapping.h) instead of read into memory of its own; off
  // for reading alone, which the mapped parse is checked against.
  bool MapLargeFiles = true;
  // Told of the file's bytes as they come in; none when null.
  TReadProgress* Progress = nullptr;
};

}  // namespace meshferry
