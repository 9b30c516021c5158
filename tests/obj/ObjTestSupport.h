#pragma once
// Shared by the OBJ tests: writing a mesh to OBJ text through a file, as the
// writer only writes into one.

#include <string>

#include "obj/ObjWriter.h"
#include "support/TempDir.h"
#include "xm/XmMesh.h"

namespace meshferry::testing {

inline std::string ObjText(const xmmesh& Mesh, const std::string& Name = "mesh") {
  TTempDir Folder;
  WriteObjFile(Folder / "out.obj", Mesh, Name);
  return ReadBytes(Folder / "out.obj");
}

inline xmmesh PlainMesh(std::vector<XmPlainVertex> Vertices, std::vector<std::uint16_t> Indices) {
  xmmesh Mesh;
  Mesh.PlainVertices = std::move(Vertices);
  Mesh.Indices = std::move(Indices);
  Mesh.Header = WrittenHeader(false, std::int32_t(Mesh.PlainVertices.size()), std::int32_t(Mesh.Indices.size() / 3));
  Mesh.Header.IndexCount = std::int32_t(Mesh.Indices.size());
  return Mesh;
}

inline xmmesh TexturedMesh(std::vector<XmTexturedVertex> Vertices, std::vector<std::uint16_t> Indices) {
  xmmesh Mesh;
  Mesh.TexturedVertices = std::move(Vertices);
  Mesh.Indices = std::move(Indices);
  Mesh.Header = WrittenHeader(true, std::int32_t(Mesh.TexturedVertices.size()), std::int32_t(Mesh.Indices.size() / 3));
  Mesh.Header.IndexCount = std::int32_t(Mesh.Indices.size());
  return Mesh;
}

}  // namespace meshferry::testing
