#pragma once
// A *GEOMOBJECT block: the object's name, its node transform, its mesh, three
// property flags and a material reference.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "ase/ASEMesh.h"
#include "ase/ASERecords.h"
#include "ase/TokenStream.h"

namespace meshferry {

// *NODE_TM. The file's four *TM_ROWk lines become the four columns of
// Matrix; its row 3 is always (0, 0, 0, 1).
class TASENodeTM {
 public:
  std::string NodeName;
  TASEVector InheritPos;
  TASEVector InheritRot;
  TASEVector InheritScl;
  TASEMatrix Matrix = kIdentityMatrix;
  TASEVector Pos;
  TASEVector RotAxis;
  float RotAngle = 0;
  // (0, 0, 0) until the file gives one, not (1, 1, 1).
  TASEVector Scale;
  TASEVector ScaleAxis;
  float ScaleAxisAng = 0;

  void Parse(TTokenStream& Stream);
};

class TASEGeomObject {
 public:
  // Set only by the object's own *NODE_NAME, not by the node transform's.
  std::string NodeName;
  std::unique_ptr<TASENodeTM> NodeTM;
  std::unique_ptr<TASEMesh> Mesh;
  bool MotionBlur = false;
  bool CastShadow = false;
  bool RecvShadow = false;
  std::int32_t MaterialRef = 0;
  // Where the object's block begins in its text (the stream's Position
  // after the keyword), so objects kept in different arrays can be put back
  // in file order; 0 for an object not read from a text.
  std::int32_t TextPosition = 0;

  void Parse(TTokenStream& Stream);
};

// Parses Bytes as the block that follows a *GEOMOBJECT keyword ("{ ... }")
// into Object, which keeps what was read if an error ends the parse.
// For fuzzing and tests; Bytes need not outlive the call.
void ParseGeomObject(std::string_view Bytes, TASEGeomObject& Object);

}  // namespace meshferry
