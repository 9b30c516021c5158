#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "app/MeshView.h"
#include "app/PreviewWindow.h"
#include "gltf/GltfWriter.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

const QSize kPictureSize(160, 160);
const QColor kBackground(48, 52, 60);

// What a picture shows: pixels not of the background, those of the
// brownish checker that texture coordinates bring, and those of the wire.
struct TPictureCount {
  int Drawn = 0, Checker = 0, Wire = 0;
};

TPictureCount Count(const QImage& Picture) {
  TPictureCount Counted;
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      const QColor C = Picture.pixelColor(X, Y);
      if (C == kBackground) continue;
      ++Counted.Drawn;
      Counted.Checker += C.red() > C.blue() + 30;
      Counted.Wire += C.red() < 40 && C.green() < 40 && C.blue() < 40;
    }
  return Counted;
}

// A unit square in the XY plane, as two triangles.
std::string SquareXm(bool Textured) {
  TXmBytes Bytes;
  Bytes.Header(4, 2, Textured ? 0x20000102 : 0x20000002, Textured ? 24 : 16, 4, 6);
  const float Corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& C : Corners)
    if (Textured)
      Bytes.Textured(C[0], C[1], 0, C[0], C[1]);
    else
      Bytes.Plain(C[0], C[1], 0);
  return Bytes.Indices({0, 1, 2, 0, 2, 3}).Bytes();
}

// ase2xm writes the first top-level object: the triangle, not the square.
const std::string kTwoObjectsAse =
    "*3DSMAX_ASCIIEXPORT 200\n"
    "*GEOMOBJECT {\n*NODE_NAME \"Tri\"\n*MESH {\n"
    "*MESH_NUMVERTEX 3\n*MESH_NUMFACES 1\n"
    "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 2 0 0\n*MESH_VERTEX 2 0 2 1\n}\n"
    "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 "
    "*MESH_MTLID 0\n}\n}\n}\n"
    "*GEOMOBJECT {\n*NODE_NAME \"Square\"\n*MESH {\n"
    "*MESH_NUMVERTEX 4\n*MESH_NUMFACES 2\n"
    "*MESH_VERTEX_LIST {\n*MESH_VERTEX 0 0 0 0\n*MESH_VERTEX 1 1 0 0\n*MESH_VERTEX 2 1 1 0\n"
    "*MESH_VERTEX 3 0 1 0\n}\n"
    "*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 "
    "*MESH_MTLID 0\n"
    "*MESH_FACE 1: A: 0 B: 2 C: 3 AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n}\n}\n}\n";

// The textured square as gltf2xm reads it back: a .glb of our own writing.
std::string SquareGlb() {
  xmmesh Mesh;
  Mesh.Header = WrittenHeader(true, 4, 2);
  const float Corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  for (const auto& C : Corners) Mesh.TexturedVertices.push_back({C[0], C[1], 0, kWrittenAttrib, C[0], C[1]});
  Mesh.Indices = {0, 1, 2, 0, 2, 3};
  return GlbBytes(Mesh, "square");
}

// obj2xm writes the first object: the triangle, not the square.
const std::string kTwoObjectsObj =
    "o Tri\nv 0 0 0\nv 2 0 0\nv 0 2 1\nf 1 2 3\n"
    "o Square\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 4 5 6 7\n";

struct TPreviewCase {
  const char* How;
  const char* Name;
  std::string Bytes;
  std::vector<std::string> FactsHold;  // lines the facts panel shows
  std::size_t Triangles;
  std::string Message;  // in place of the mesh; empty for a mesh
  bool Checker;
};
void PrintTo(const TPreviewCase& Case, std::ostream* Out) { *Out << Case.How; }

class PreviewTest : public ::testing::TestWithParam<TPreviewCase> {
 protected:
  TTempDir Folder;
};

TEST_P(PreviewTest, ShowsTheMeshToConvertWithTheFileFacts) {
  const TPreviewCase& Case = GetParam();
  WriteBytes(Folder / Case.Name, Case.Bytes);

  TPreviewWindow Preview(Folder / Case.Name);

  const std::string Facts = Preview.Facts->toPlainText().toStdString();
  for (const std::string& Line : Case.FactsHold)
    EXPECT_NE(Facts.find(Line), std::string::npos) << Line << "\nin\n" << Facts;
  EXPECT_EQ(Preview.View->TriangleCount(), Case.Triangles);
  EXPECT_EQ(Preview.View->Message().toStdString(), Case.Message);
  const TPictureCount Picture = Count(Preview.View->Render(kPictureSize));
  EXPECT_GT(Picture.Drawn, Case.Message.empty() ? 1000 : 20) << "not blank";
  EXPECT_EQ(Picture.Checker > 100, Case.Checker);
  EXPECT_EQ(Picture.Wire, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PreviewTest,
    ::testing::Values(
        TPreviewCase{"PlainXm",
                     "square.xm",
                     SquareXm(false),
                     {"layout: 16-byte vertices", "vertices: 4, triangles: 2",
                      "bounding box: (0, 0, 0) to (1, 1, 0)"},
                     2,
                     "",
                     false},
        TPreviewCase{"TexturedXm",
                     "square.xm",
                     SquareXm(true),
                     {"layout: 24-byte vertices with texture coordinates"},
                     2,
                     "",
                     true},
        TPreviewCase{
            "AseFirstObject", "two.ase", kTwoObjectsAse, {"\"Tri\"", "\"Square\""}, 1, "", false},
        TPreviewCase{"BrokenAse",
                     "broken.ase",
                     "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*NODE_NAME \"Tri\"\n",
                     // The place as compilers give it, after the file's path.
                     {"broken.ase:3: Brackets do not match!"},
                     0,
                     "Brackets do not match!",
                     false},
        TPreviewCase{"TexturedGlb",
                     "square.glb",
                     SquareGlb(),
                     {"glTF", "0: \"square\", 1 primitive(s), writes 24-byte vertices with texture coordinates"},
                     2,
                     "",
                     true},
        TPreviewCase{"ObjFirstObject", "two.obj", kTwoObjectsObj, {"objects: 2", "\"Tri\"", "\"Square\""}, 1, "",
                     false},
        TPreviewCase{"BrokenObj",
                     "broken.obj",
                     "v 0 0 0\nv 1 0 nope\n",
                     {"broken.obj:2: \"nope\" is not a number"},
                     0,
                     "\"nope\" is not a number",
                     false}),
    [](const auto& Info) { return std::string(Info.param.How); });

TEST(PreviewShortXm, ShowsTheReadersMessageInPlaceOfTheMesh) {
  TTempDir Folder;
  WriteBytes(Folder / "short.xm", TXmBytes().Header(4, 2, 0x20000002, 16, 4, 6).Bytes());
  TPreviewWindow Preview(Folder / "short.xm");
  const std::string Message = Preview.View->Message().toStdString();
  ASSERT_FALSE(Message.empty());
  EXPECT_NE(Preview.Facts->toPlainText().toStdString().find("cannot be read: " + Message),
            std::string::npos);
  EXPECT_EQ(Preview.View->TriangleCount(), 0u);
}

TEST(MeshView, MouseTurnsWheelZoomsWLaysTheWireOver) {
  TTempDir Folder;
  WriteBytes(Folder / "square.xm", SquareXm(false));
  TPreviewWindow Preview(Folder / "square.xm");
  TMeshView* View = Preview.View;
  View->resize(kPictureSize);
  const QImage Start = View->Render(kPictureSize);

  QTest::keyClick(View, Qt::Key_W);
  EXPECT_GT(Count(View->Render(kPictureSize)).Wire, 50);
  QTest::keyClick(View, Qt::Key_W);
  EXPECT_EQ(View->Render(kPictureSize), Start);

  const QPoint Middle(80, 80);
  QTest::mousePress(View, Qt::LeftButton, {}, Middle);
  QMouseEvent Drag(QEvent::MouseMove, QPointF(Middle + QPoint(60, 0)),
                   View->mapToGlobal(QPointF(Middle + QPoint(60, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(View, &Drag);
  QTest::mouseRelease(View, Qt::LeftButton, {}, Middle + QPoint(60, 0));
  const QImage Turned = View->Render(kPictureSize);
  EXPECT_NE(Turned, Start);

  QWheelEvent Wheel(QPointF(Middle), View->mapToGlobal(QPointF(Middle)), {}, QPoint(0, 360),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(View, &Wheel);
  EXPECT_GT(Count(View->Render(kPictureSize)).Drawn, Count(Turned).Drawn) << "nearer is larger";

  QTest::keyClick(View, Qt::Key_R);
  EXPECT_EQ(View->Render(kPictureSize), Start);
}

}  // namespace
}  // namespace meshferry
