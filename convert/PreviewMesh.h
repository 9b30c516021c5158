#pragma once
// The mesh that converting a file would carry, for showing it: an XM file's
// own mesh, or for ASE, glTF and OBJ the mesh that their conversion to XM
// without options writes (for ASE that of the first top-level geometry
// object, textured when it has texture vertices; for glTF and OBJ that of
// the first object). Read
// into records of its own: it never touches CurrentMesh or CurrentDocument.

#include <string>

#include "platform/Executor.h"
#include "xm/XmMesh.h"

namespace meshferry {

// Failure: the reader's or the mesh builder's message, as a conversion of
// the file would raise it. An ASE file is read on Executor's threads.
xmmesh MeshToConvert(const std::string& Path, TExecutor& Executor = SerialExecutor());

}  // namespace meshferry
