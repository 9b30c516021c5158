#pragma once
#include <memory>
#include <string>

#include "platform/File.h"

#include "xm/XmMesh.h"

namespace meshferry {

// Writes Mesh as an ASE scene with one geometry object at Path: the fixed
// scene block and node transform, the vertex positions, the triangles and,
// for 24-byte vertices, the texture coordinates and texture faces. The mesh
// must be whole (CheckMeshIsWhole). The file appears whole or not at all;
// failures are the in/out texts ("File access denied", "Disk full", ...).
void WriteAseFile(const std::string& Path, const xmmesh& Mesh);

// The same, short of the commit: the text is written and flushed into the
// temporary file, which becomes Path on Commit().
std::unique_ptr<TAtomicOutputFile> WriteAseOutput(const std::string& Path, const xmmesh& Mesh);

}  // namespace meshferry
