#pragma once
// The "ASE to XM" direction: parse an ASE file whole and write the mesh of its
// first top-level geometry object as an XM file.

#include <memory>
#include <string>

#include "ase/ASE.h"
#include "convert/Directions.h"
#include "xm/XmMesh.h"

namespace meshferry {

// The document of the running "ASE to XM" job; empty between jobs.
extern std::unique_ptr<TASEFile> CurrentDocument;

// Builds the XM mesh of Document's first geometry object: 24-byte textured
// vertices (one per texture vertex) when the mesh declares texture vertices,
// else 16-byte vertices. Every limit the mesh must keep is checked here, so
// a broken document fails with a message saying what and where.
xmmesh BuildXmMesh(const TASEFile& Document);

// Writes CurrentDocument's mesh as an XM file at Path, after asking Host when
// a file is there. Returns false when the user declined (nothing written).
bool SaveasXMfile(const std::string& Path, TJobHost& Host);

// Loads the ASE file at Path: into CurrentDocument, which lives as long as
// the loaded source, or into a document of its own.
std::unique_ptr<TLoadedSource> LoadAseSource(const std::string& Path, TRecordHome Home);

// The window's job: SourceFolder/FileName -> TargetFolder/<stem>.xm through
// CurrentDocument, reporting
// "<name> Loaded" and "<stem>.xm Saved" (or "... Skipped").
void ConvertAseToXm(const std::string& SourceFolder, const std::string& FileName,
                    const std::string& TargetFolder, TJobHost& Host);

}  // namespace meshferry
