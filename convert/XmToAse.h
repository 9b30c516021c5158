#pragma once
// The "XM to ASE" direction: load an XM file and write it as an ASE scene
// with one geometry object.

#include <memory>
#include <string>

#include "convert/Directions.h"
#include "xm/XmMesh.h"

namespace meshferry {

// Writes Mesh as ASE text at Path, after asking Host when a file is there.
// Returns false when the user declined to overwrite (nothing was written).
bool SaveasASEfile(const std::string& Path, const xmmesh& Mesh, TJobHost& Host);

// Loads the XM file at Path: into CurrentMesh, or into a mesh of its own.
std::unique_ptr<TLoadedSource> LoadXmSource(const std::string& Path, TRecordHome Home,
                                            const TJobOptions& Options);

// The window's job: SourceFolder/FileName -> TargetFolder/<stem>.ase through
// CurrentMesh, reporting "<name> Loaded" and "<stem>.ase Saved" (or "... Skipped").
void ConvertXmToAse(const std::string& SourceFolder, const std::string& FileName,
                    const std::string& TargetFolder, TJobHost& Host);

}  // namespace meshferry
