#pragma once
// The "XM to ASE" job: load an XM file into CurrentMesh and write it as an
// ASE scene with one geometry object.

#include <string>

#include "convert/JobHost.h"
#include "xm/XmMesh.h"

namespace meshferry {

// Writes Mesh as ASE text at Path, after asking Host when a file is there.
// Returns false when the user declined to overwrite (nothing was written).
bool SaveasASEfile(const std::string& Path, const xmmesh& Mesh, TJobHost& Host);

// The job: SourceFolder/FileName -> TargetFolder/<stem>.ase, reporting
// "<name> Loaded" and "<stem>.ase Saved" (or "... Skipped").
void ConvertXmToAse(const std::string& SourceFolder, const std::string& FileName,
                    const std::string& TargetFolder, TJobHost& Host);

}  // namespace meshferry
