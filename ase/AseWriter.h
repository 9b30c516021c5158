#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Executor.h"
#include "platform/File.h"
#include "xm/XmMesh.h"

namespace meshferry {

// The *COMMENT every file this writer makes carries (without its quotes):
// what tells a scene of ours, in the XM file's Y-up axes, from one an
// editor exported, Z up as 3ds Max has it.
inline constexpr std::string_view kXmToAseComment = "AsciiExport of xbox xm by brox";

// How a large mesh is formatted: in chunks of at most ChunkLines lines of a
// list, on at most Threads of Executor's workers, while the calling thread
// writes the chunks in order; with an executor without workers, Threads 1,
// or when no list is longer than a chunk, the calling thread formats
// everything in order. The file's bytes are the same.
//
// Three formatting threads keep up with the output on tmpfs; more only
// contend for the memory bus and are slower there (bench_xm2ase).
struct TAseWriterOptions {
  TExecutor* Executor = &SerialExecutor();
  unsigned Threads = 3;
  std::int32_t ChunkLines = 1 << 14;
};

// Writes Mesh as an ASE scene with one geometry object at Path: the fixed
// scene block and node transform, the vertex positions, the triangles and,
// for 24-byte vertices, the texture coordinates and texture faces. The mesh
// must be whole (CheckMeshIsWhole). A file at Path is replaced as Question
// allows (by default it is); false when it was kept. The file appears whole
// or not at all; failures are the in/out texts ("File access denied",
// "Disk full", ...).
bool WriteAseFile(const std::string& Path, const xmmesh& Mesh, const TReplaceQuestion& Question = {},
                  const TAseWriterOptions& Options = {});

// The file made for Path but not yet put in place (CommitFile does that).
std::unique_ptr<TAtomicOutputFile> MakeAseFile(const TOutputPath& Path, const xmmesh& Mesh,
                                               const TAseWriterOptions& Options = {});

}  // namespace meshferry
