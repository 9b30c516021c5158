#pragma once
// Large mesh lists read on several threads.
//
// A list block of the regular form that exporters write (one element per
// line, indices 0, 1, 2, ... in plain digits and in order, the keywords in
// upper case) is cut at line breaks into chunks, and each chunk is read on a
// thread of its own straight into its part of the list, its values
// converted as the sequential reader converts them. Only that one form is
// taken: anything else in any chunk (a gap or a repeated index, a brace,
// another keyword, a value that does not convert, a float list before the
// file's decimal separator is fixed) leaves the stream and the list as they
// were and returns false, and the caller reads the block with the
// sequential reader, so every error, line number and slot comes from the
// same code as for any other block.
//
// Each returns true when it has read the whole block, its "{" to its "}",
// leaving the list, Position, Level and the slots left exactly as the
// sequential reader would. The stream stands just after the list's keyword.

#include <cstddef>

#include "ase/ASEMesh.h"
#include "ase/TokenStream.h"
#include "platform/Executor.h"

namespace meshferry {

struct TParallelListOptions {
  // Shorter blocks are read sequentially: below this the threads cost more
  // than they save.
  std::size_t MinimumBlockBytes = std::size_t{1} << 18;
  std::size_t ChunkBytes = std::size_t{1} << 16;
  TExecutor* Executor = &SerialExecutor();
  unsigned Threads = 0;  // the most of the executor's threads; 0: all of them
};

bool ReadListInParallel(TTokenStream& Stream, TASEMeshVertexList& List, const TParallelListOptions& Options = {});
bool ReadListInParallel(TTokenStream& Stream, TASEMeshTVertexList& List, const TParallelListOptions& Options = {});
bool ReadListInParallel(TTokenStream& Stream, TASEMeshTFaceList& List, const TParallelListOptions& Options = {});
bool ReadListInParallel(TTokenStream& Stream, TASEMeshFaceList& List, const TParallelListOptions& Options = {});

}  // namespace meshferry
