/*
 * Fills a geometry object and its node transform from a token stream, driven by two keyword
 * tables. ReadBlock works through a block and passes the record and the stream to the function the
 * table pairs with a keyword, which reads the values and stores them. A nested transform or mesh
 * gets a record of its own and is parsed from the same stream. A Parse must therefore start with
 * the stream just after the block's keyword.
 */
#include "ase/ASEGeomObject.h"

#include <array>

#include "ase/BlockReader.h"

namespace meshferry {

namespace {

// *TM_ROWk fills rows 0 to 2 of column k; row 3 of the last column is 1.
template <int Column>
void ReadMatrixRow(TASENodeTM& Node, TTokenStream& Stream) {
  // "*TM_ROW3 10 20 30" puts 10, 20 and 30 into Matrix[0][3], Matrix[1][3] and Matrix[2][3], then
  // 1 into Matrix[3][3]. Numbers are stored as they are read, so an error at the third leaves the
  // first two changed.
  for (int Row = 0; Row < 3; ++Row) Node.Matrix[Row][Column] = ReadSingle(Stream);
  Node.Matrix[3][Column] = Column == 3 ? 1.0f : 0.0f;
}

constexpr std::array<TKeywordAction<TASENodeTM>, 14> kNodeTMKeywords{{
    {"*NODE_NAME", [](TASENodeTM& Node, TTokenStream& Stream) { Node.NodeName = ReadQuotedText(Stream); }},
    {"*INHERIT_POS", [](TASENodeTM& Node, TTokenStream& Stream) { ReadVectorInto(Stream, Node.InheritPos); }},
    {"*INHERIT_ROT", [](TASENodeTM& Node, TTokenStream& Stream) { ReadVectorInto(Stream, Node.InheritRot); }},
    {"*INHERIT_SCL", [](TASENodeTM& Node, TTokenStream& Stream) { ReadVectorInto(Stream, Node.InheritScl); }},
    {"*TM_ROW0", &ReadMatrixRow<0>},
    {"*TM_ROW1", &ReadMatrixRow<1>},
    {"*TM_ROW2", &ReadMatrixRow<2>},
    {"*TM_ROW3", &ReadMatrixRow<3>},
    {"*TM_POS", [](TASENodeTM& Node, TTokenStream& Stream) { ReadVectorInto(Stream, Node.Pos); }},
    {"*TM_ROTAXIS", [](TASENodeTM& Node, TTokenStream& Stream) { ReadVectorInto(Stream, Node.RotAxis); }},
    {"*TM_ROTANGLE", [](TASENodeTM& Node, TTokenStream& Stream) { Node.RotAngle = ReadSingle(Stream); }},
    {"*TM_SCALE", [](TASENodeTM& Node, TTokenStream& Stream) { ReadVectorInto(Stream, Node.Scale); }},
    {"*TM_SCALEAXIS", [](TASENodeTM& Node, TTokenStream& Stream) { ReadVectorInto(Stream, Node.ScaleAxis); }},
    {"*TM_SCALEAXISANG", [](TASENodeTM& Node, TTokenStream& Stream) { Node.ScaleAxisAng = ReadSingle(Stream); }},
}};

constexpr std::array<TKeywordAction<TASEGeomObject>, 7> kGeomObjectKeywords{{
    {"*NODE_NAME", [](TASEGeomObject& Object, TTokenStream& Stream) { Object.NodeName = ReadQuotedText(Stream); }},
    {"*NODE_TM", [](TASEGeomObject& Object, TTokenStream& Stream) { PlaceAndParse(Object.NodeTM, Stream); }},
    {"*MESH", [](TASEGeomObject& Object, TTokenStream& Stream) { PlaceAndParse(Object.Mesh, Stream); }},
    {"*PROP_MOTIONBLUR", [](TASEGeomObject& Object, TTokenStream& Stream) { Object.MotionBlur = ReadFlag(Stream); }},
    {"*PROP_CASTSHADOW", [](TASEGeomObject& Object, TTokenStream& Stream) { Object.CastShadow = ReadFlag(Stream); }},
    {"*PROP_RECVSHADOW", [](TASEGeomObject& Object, TTokenStream& Stream) { Object.RecvShadow = ReadFlag(Stream); }},
    {"*MATERIAL_REF", [](TASEGeomObject& Object, TTokenStream& Stream) { Object.MaterialRef = ReadInteger(Stream); }},
}};

}  // namespace

void TASENodeTM::Parse(TTokenStream& Stream) { ReadBlock(Stream, *this, kNodeTMKeywords); }

void TASEGeomObject::Parse(TTokenStream& Stream) {
  // Taken before ReadBlock moves the stream on, so it marks the block's start and is set even when
  // the block then fails.
  TextPosition = Stream.Position();
  ReadBlock(Stream, *this, kGeomObjectKeywords);
}

// Object is not reset first: a field that Bytes does not mention keeps its earlier value.
// TextPosition comes from this local stream, so it cannot be compared with positions from a
// document.
void ParseGeomObject(std::string_view Bytes, TASEGeomObject& Object) {
  TTokenStream Stream = TTokenStream::OverBytes(Bytes);
  Object.Parse(Stream);
}

}  // namespace meshferry
