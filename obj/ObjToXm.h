#pragma once
// The XM mesh of an OBJ object, or of a whole file: polygons cut into
// triangles (obj/Triangulate.h), one XM vertex for each distinct pair of a
// position and a texture coordinate that the faces name, in the order the
// faces first name them. An object whose faces name each vertex by the same
// number for both, and only lines of its own (as the OBJ writer of
// obj/ObjWriter.h makes them), keeps its vertices as the file lists them,
// every one, named by a face or not. docs/formats.md has the rules.

#include <cstddef>

#include "obj/ObjDocument.h"
#include "xm/XmMesh.h"

namespace meshferry {

// The mesh of Document.Objects[Number] (Number must be below their count).
// Textured (24-byte vertices) when its faces name texture coordinates or its
// part of the file has "vt" lines; a corner without one then gets U and V 0.
// The header is the XM writer's (WrittenHeader), every vertex carries
// kWrittenAttrib. Failures, with the line where the limit is passed
// (TObjLineError): "object 2 \"Rock\" needs more than 65536 vertices here; an
// XM file holds at most 65536", "object 2 \"Rock\" needs more than
// 715827882 triangles here; an XM header counts at most 715827882", "a face
// of 2000 corners that is not convex; concave faces of at most 1024 corners
// are cut into triangles", "a face of 1000 corners that is not convex asks
// for more work to cut into triangles than a file of this size could need
// (its faces have <n> corners)" (obj/Triangulate.h has the budget); "Out of
// memory".
xmmesh BuildObjXmMesh(const TObjDocument& Document, std::size_t Number);

// Every face of the file in one mesh (for --merge), under the same rules
// with the whole file as the one object; its messages speak of "the merged
// mesh".
xmmesh BuildMergedObjXmMesh(const TObjDocument& Document);

// "object 2 \"Rock\"", as the messages name an object.
std::string ObjObjectLabel(const TObjDocument& Document, std::size_t Number);

}  // namespace meshferry
