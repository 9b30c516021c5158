#pragma once
#include <string>

#include "xm/XmMesh.h"

namespace meshferry {

// Loads the XM file at Path into Mesh (CurrentMesh by default).
// Failures: "Cannot open file \"<path>\". <reason>"; "Range check error" for a
// negative count; a stride other than 16 or 24; a file shorter than its header
// announces (checked before any array is sized). Bytes after the indices are
// ignored.
void openxm(const std::string& Path, xmmesh& Mesh = CurrentMesh);

}  // namespace meshferry
