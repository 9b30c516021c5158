#pragma once
// The "ASE to XM" direction: parse an ASE file whole and write the mesh of its
// first top-level geometry object as an XM file, or of the object the user
// chose, or of all its objects merged.

#include <memory>
#include <string>
#include <vector>

#include "ase/ASE.h"
#include "convert/Directions.h"
#include "convert/ObjectChoice.h"
#include "xm/XmMesh.h"

namespace meshferry {

// The document of the running "ASE to XM" job; empty between jobs.
extern std::unique_ptr<TASEFile> CurrentDocument;

// Builds the XM mesh of Document's first geometry object: 24-byte textured
// vertices (one per texture vertex) when the mesh declares texture vertices,
// else 16-byte vertices. Every limit the mesh must keep is checked here, so
// a broken document fails with a message saying what and where.
xmmesh BuildXmMesh(const TASEFile& Document);

// The objects Choice writes, in file order (entries of ListGeomObjects). A
// name or number that is not there raises with a list of what is.
std::vector<TGeomObjectEntry> ChosenObjects(const TASEFile& Document, const TObjectChoice& Choice);

// The scene's geometry objects as a choice names them (ListGeomObjects).
std::vector<TChoosable> AseChoosables(const TASEFile& Document);

// The XM mesh of the chosen object, or of all of them merged into one: their
// vertices appended and their indices moved past the vertices before them,
// textured (U and V 0 for objects without texture vertices) when any object
// is. Vertex positions are world positions already: nothing is transformed.
xmmesh BuildXmMesh(const TASEFile& Document, const TObjectChoice& Choice);

// What writing Choice leaves out of Document in silence, for a warning:
// "the scene has 3 geometry objects; only geometry object 0 "Floor" was
// written". Empty when nothing is, or when the user chose.
std::string LeftOutObjects(const TASEFile& Document, const TObjectChoice& Choice);

// What writing Choice of Document (BuildXmMesh has built it) writes of the
// file's own faults, one warning each kind a list: entries below the count
// written that no line names, which the slot rule writes as zeros ("1 of
// the 98 faces written has no *MESH_FACE line (the first: face 20) and was
// written as zeros"), and 16-byte faces that name a vertex beyond those
// written, which are written as they stand. Objects the user chose are
// named first ("Geometry object 1 "Crate": ...").
std::vector<std::string> WrittenFaults(const TASEFile& Document, const TObjectChoice& Choice);

// Writes CurrentDocument's mesh as an XM file at Path, after asking Host when
// a file is there. Returns false when the user declined (nothing written).
bool SaveasXMfile(const std::string& Path, TJobHost& Host);

// Loads the ASE file at Path: into CurrentDocument, which lives as long as
// the loaded source, or into a document of its own.
std::unique_ptr<TLoadedSource> LoadAseSource(const std::string& Path, TRecordHome Home,
                                             const TJobOptions& Options);

// The window's job: SourceFolder/FileName -> TargetFolder/<stem>.xm through
// CurrentDocument, reporting
// "<name> Loaded" and "<stem>.xm Saved" (or "... Skipped").
void ConvertAseToXm(const std::string& SourceFolder, const std::string& FileName,
                    const std::string& TargetFolder, TJobHost& Host);

}  // namespace meshferry
