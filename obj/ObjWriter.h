#pragma once
// Writing an XM mesh as OBJ text: one object named after the file, every
// vertex as a "v" line (and a "vt" line for 24-byte vertices), one "f" line a
// triangle, numbered from 1, no material file. What the text keeps and what
// it cannot is listed in docs/formats.md.

#include <memory>
#include <string>
#include <string_view>

#include "platform/File.h"
#include "xm/XmMesh.h"

namespace meshferry {

// Checks that Mesh can be written as OBJ before anything is: whole
// (CheckMeshIsWhole), every index below the vertex count ("face 12 names
// vertex 900, but the vertex list has 512 entries"), every coordinate finite
// ("vertex 5 has a position that is not finite", "... a texture coordinate
// ..."): OBJ has no text for a number that is not.
void CheckObjWritable(const xmmesh& Mesh);

// The text of Mesh as OBJ into Out: "o Name", then "v X Y Z" for each vertex,
// for 24-byte vertices "vt U 1-V" for each too, then "f a/a b/b c/c" (or
// "f a b c") for each whole triangle of the indices; a trailing part of a
// triangle is left out. Numbers are in their shortest form that reads back
// the same (obj/ObjNumbers.h). Control characters of Name become "_", as a
// line of OBJ cannot hold them. Mesh must pass CheckObjWritable.
void WriteObj(TBufferedOutput& Out, const xmmesh& Mesh, std::string_view Name);

// Writes Mesh as an OBJ file at Path, its object named Name, replacing a file
// there as Question allows (by default it does); false when a file there was
// kept. The file appears whole or not at all. Failures: those of
// CheckObjWritable, before the file is made; the in/out texts ("File access
// denied", "Disk full", ...).
bool WriteObjFile(const std::string& Path, const xmmesh& Mesh, std::string_view Name,
                  const TReplaceQuestion& Question = {});

// The file made for Path but not yet put in place (CommitFile does that).
std::unique_ptr<TAtomicOutputFile> MakeObjFile(const TOutputPath& Path, const xmmesh& Mesh, std::string_view Name);

}  // namespace meshferry
