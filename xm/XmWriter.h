#pragma once
#include <memory>
#include <string>

#include "platform/File.h"

#include "xm/XmMesh.h"

namespace meshferry {

// Writes Mesh as an XM file at Path: the header as it stands, the vertex
// array its stride selects (VertexCount records) and IndexCount indices.
// The file appears whole or not at all. Failures: "Cannot create file
// \"<path>\". <reason>" when it cannot be created, the in/out texts
// ("Disk full", ...) when a write fails.
void WriteXmFile(const std::string& Path, const xmmesh& Mesh);

// The same, short of the commit: the bytes are written and flushed into the
// temporary file, which becomes Path on Commit().
std::unique_ptr<TAtomicOutputFile> WriteXmOutput(const std::string& Path, const xmmesh& Mesh);

}  // namespace meshferry
