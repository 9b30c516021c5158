/*
 * Tests a window that shows the mesh of a file together with the file's facts. Small builders make
 * XM, ASE, OBJ and GLB files in a temporary folder, a TPreviewWindow opens each one, and the tests
 * read its panels and the picture its TMeshView renders. Pictures are judged by counting pixels of
 * certain colours, or by comparing whole images with one taken earlier in the same test. Keys,
 * drags and wheel turns are sent to the view as events, and most pictures are drawn by Render
 * without the window being shown. Some tests leave the window out and give a TMeshView its mesh
 * directly, or check the placement rule with plain rectangles.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <string>

#include "app/MeshView.h"
#include "app/PreviewPlacement.h"
#include "app/PreviewWindow.h"
#include "ase/AseWriter.h"
#include "convert/FileInfo.h"
#include "gltf/GltfWriter.h"
#include "xm/XmWriter.h"
#include "support/GltfFixtures.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

// Square, because Steps takes its rows from the width, and the wire tests look at fixed rows and
// columns of a picture of this size.
const QSize kPictureSize(160, 160);
// Has to equal the view's own background exactly: Count takes a pixel of any other colour as
// drawn.
const QColor kBackground(48, 52, 60);

// What a picture shows: pixels not of the background, those of the
// brownish checker that texture coordinates bring, and those of the bluish
// wire (the axes' mark in its corner left out).
struct TPictureCount {
  // Drawn does count the axes' mark, so it is above zero even where little else is shown; Checker
  // and Wire skip that corner.
  int Drawn = 0, Checker = 0, Wire = 0;
};

// The background's blue is only 12 above its red (60 against 48), so the margin of 25 keeps it
// from passing for wire.
bool IsWire(const QColor& C) { return C.blue() > C.red() + 25; }

// Visits each pixel once. A pixel can't count as both checker and wire, since one needs red well
// above blue and the other blue well above red; shaded surface that is neither adds to Drawn
// alone.
TPictureCount Count(const QImage& Picture) {
  TPictureCount Counted;
  const QRect Axes = TMeshView::AxesArea(Picture.size());
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      const QColor C = Picture.pixelColor(X, Y);
      if (C == kBackground) continue;
      ++Counted.Drawn;
      if (Axes.contains(X, Y)) continue;
      Counted.Checker += C.red() > C.blue() + 30 && C.green() > C.blue() + 15;
      Counted.Wire += IsWire(C);
    }
  return Counted;
}

// A unit square in the XY plane, as two triangles.
std::string SquareXm(bool Textured) {
  // The header has to agree with what follows it: the vertex format and the vertex size (24 or 16
  // bytes) change together with Textured, and 4 and 6 match the corners and indices written below.
  TXmBytes Bytes;
  Bytes.Header(4, 2, Textured ? 0x20000102 : 0x20000002, Textured ? 24 : 16, 4, 6);
  // The corners double as texture coordinates, so the texture's 0 to 1 range covers the square
  // once.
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
  // Same corners and indices as SquareXm(true), so the .glb and the .xm cases can expect the same
  // two triangles and the same checker.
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

// Text with each run of blanks and line breaks one space: the facts as
// they read, wherever the panel broke its lines.
std::string Flattened(const QString& Text) {
  // Works on a copy, because QString::replace changes the string it is called on.
  return QString(Text).replace(QRegularExpression("\\s+"), " ").toStdString();
}
// Expected texts go through the same flattening as the panel's text, so a difference in blanks
// alone can't fail a search.
std::string Flattened(const std::string& Text) { return Flattened(QString::fromStdString(Text)); }

std::string FactsOf(const TPreviewWindow& Preview) { return Flattened(Preview.Facts->toPlainText()); }

struct TPreviewCase {
  // Becomes the last part of the test's name, so it must be unique in the suite and hold only
  // characters gtest allows in names.
  const char* How;
  const char* Name;
  std::string Bytes;
  std::vector<std::string> FactsHold;  // lines the facts panel shows
  std::size_t Triangles;
  std::string Message;  // in place of the mesh; empty for a mesh
  // Whether the picture must show the checker, that is, more than 100 pixels of it.
  bool Checker;
};
// gtest finds this overload by the argument's namespace and prints the short name in place of the
// struct's raw bytes.
void PrintTo(const TPreviewCase& Case, std::ostream* Out) { *Out << Case.How; }

// gtest builds a new fixture for each case, so each one writes its file into a TTempDir of its
// own.
class PreviewTest : public ::testing::TestWithParam<TPreviewCase> {
 protected:
  TTempDir Folder;
};

// Opens the case's file and checks the facts, the triangle count, the message and the picture in
// turn. The checks are EXPECTs, so one run reports everything that is wrong with a case.
TEST_P(PreviewTest, ShowsTheMeshToConvertWithTheFileFacts) {
  const TPreviewCase& Case = GetParam();
  WriteBytes(Folder / Case.Name, Case.Bytes);

  TPreviewWindow Preview(Folder / Case.Name);

  const std::string Facts = FactsOf(Preview);
  // Both sides are flattened, since a fact may be broken over several lines in the panel.
  for (const std::string& Line : Case.FactsHold)
    EXPECT_NE(Facts.find(Flattened(Line)), std::string::npos) << Line << "\nin\n" << Facts;
  EXPECT_EQ(Preview.View->TriangleCount(), Case.Triangles);
  EXPECT_EQ(Preview.View->Message().toStdString(), Case.Message);
  const TPictureCount Picture = Count(Preview.View->Render(kPictureSize));
  // A mesh must cover over 1000 of the 25600 pixels; a message is thin text, so more than 20 are
  // enough for it.
  EXPECT_GT(Picture.Drawn, Case.Message.empty() ? 1000 : 20) << "not blank";
  // Tests both ways: a textured mesh must pass 100 checker pixels and an untextured one must not,
  // though a few stray pixels are let through.
  EXPECT_EQ(Picture.Checker > 100, Case.Checker);
  // The wire is off until it is asked for.
  EXPECT_EQ(Picture.Wire, 0);
}

// Facts and triangles differ in scope: for the files with two objects the facts name both, while
// the view holds 1 triangle, that of the first object. The broken files expect 0 triangles and a
// message; the facts give the same message with file name and line number before it.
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
  // Only a header, which announces vertices and indices that never follow.
  WriteBytes(Folder / "short.xm", TXmBytes().Header(4, 2, 0x20000002, 16, 4, 6).Bytes());
  TPreviewWindow Preview(Folder / "short.xm");
  const std::string Message = Preview.View->Message().toStdString();
  // Stops here if there is no message, because the search below would then be satisfied by the
  // words before it alone.
  ASSERT_FALSE(Message.empty());
  EXPECT_NE(FactsOf(Preview).find(Flattened("cannot be read: " + Message)), std::string::npos) << FactsOf(Preview);
  EXPECT_EQ(Preview.View->TriangleCount(), 0u);
  // The message, a sentence longer than the panel is wide, is broken
  // between its words instead of widening the panel over the mesh.
  for (const QString& Line : Preview.Facts->toPlainText().split('\n'))
    EXPECT_LE(Line.size(), 60) << Line.toStdString();
}

TEST(MeshView, MouseTurnsWheelZoomsWLaysTheWireOver) {
  TTempDir Folder;
  WriteBytes(Folder / "square.xm", SquareXm(false));
  TPreviewWindow Preview(Folder / "square.xm");
  TMeshView* View = Preview.View;
  // Gives the widget the size of the picture, so that mouse positions and picture pixels are the
  // same coordinates.
  View->resize(kPictureSize);
  // The reference for the whole test: a second W and, at the end, R must bring back exactly this
  // image.
  const QImage Start = View->Render(kPictureSize);

  // The first press lays the wire over the mesh, the second takes it off without a trace.
  QTest::keyClick(View, Qt::Key_W);
  EXPECT_GT(Count(View->Render(kPictureSize)).Wire, 50);
  QTest::keyClick(View, Qt::Key_W);
  EXPECT_EQ(View->Render(kPictureSize), Start);

  const QPoint Middle(80, 80);
  QTest::mousePress(View, Qt::LeftButton, {}, Middle);
  // Built by hand to state the buttons exactly: a move has no button of its own, hence NoButton,
  // while the left one is listed as held.
  QMouseEvent Drag(QEvent::MouseMove, QPointF(Middle + QPoint(60, 0)),
                   View->mapToGlobal(QPointF(Middle + QPoint(60, 0))), Qt::NoButton, Qt::LeftButton,
                   Qt::NoModifier);
  QApplication::sendEvent(View, &Drag);
  QTest::mouseRelease(View, Qt::LeftButton, {}, Middle + QPoint(60, 0));
  const QImage Turned = View->Render(kPictureSize);
  EXPECT_NE(Turned, Start);

  // The angle delta of 360 is three notches of an ordinary wheel, at 120 each; positive means
  // turned away from the user, which here zooms in.
  QWheelEvent Wheel(QPointF(Middle), View->mapToGlobal(QPointF(Middle)), {}, QPoint(0, 360),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(View, &Wheel);
  // Compared with the turned picture, not with Start, so that the zoom alone accounts for the
  // difference.
  EXPECT_GT(Count(View->Render(kPictureSize)).Drawn, Count(Turned).Drawn) << "nearer is larger";

  // R has to undo both the turn and the zoom for the images to be equal.
  QTest::keyClick(View, Qt::Key_R);
  EXPECT_EQ(View->Render(kPictureSize), Start);
}


// A box from (0, 0, 0) to Size: eight vertices, each shared by the faces
// that meet at it at right angles.
xmmesh BoxMesh(std::array<float, 3> Size) {
  xmmesh Mesh;
  Mesh.Header = WrittenHeader(false, 8, 12);
  // The bits of Corner choose the coordinates: 1 for X, 2 for Y, 4 for Z. Corner 5 is 4 + 1, so it
  // lies at (Size[0], 0, Size[2]).
  for (int Corner = 0; Corner < 8; ++Corner)
    Mesh.PlainVertices.push_back(
        {Corner & 1 ? Size[0] : 0, Corner & 2 ? Size[1] : 0, Corner & 4 ? Size[2] : 0, kWrittenAttrib});
  // Two triangles a side, in the order Z, Y, X with the side at 0 first. Each runs
  // counter-clockwise seen from outside: 4, 5, 6 goes along X, then to Y, and so faces +Z. Keep
  // that order when changing an index, or the triangle's normal points inwards.
  Mesh.Indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                  2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  return Mesh;
}

// The pixels of the surface (warm grey, unlike the background, the grid and
// the wire), the axes' mark left out.
std::vector<QPoint> SurfacePixels(const QImage& Picture) {
  std::vector<QPoint> Surface;
  const QRect Axes = TMeshView::AxesArea(Picture.size());
  for (int Y = 0; Y < Picture.height(); ++Y)
    for (int X = 0; X < Picture.width(); ++X) {
      const QColor C = Picture.pixelColor(X, Y);
      // The background has less red than blue (48 against 60) and so drops out; the checker's
      // brown would count as surface too.
      if (!Axes.contains(X, Y) && C.red() > C.blue()) Surface.push_back({X, Y});
    }
  return Surface;
}

// Counts how many pixels have each exact colour. A flat face has a single colour and therefore a
// large count, while blended edge pixels spread over many colours with small counts.
TEST(PreviewLight, TheCubesThreeVisibleFacesHaveDistinctShades) {
  TTempDir Folder;
  ASSERT_TRUE(WriteXmFile(Folder / "cube.xm", BoxMesh({1, 1, 1})));
  TPreviewWindow Preview(Folder / "cube.xm");
  const QImage Picture = Preview.View->Render(kPictureSize);
  std::map<QRgb, int> Shades;
  for (const QPoint& P : SurfacePixels(Picture)) ++Shades[Picture.pixel(P)];
  std::set<int> Greys;  // of the shades that cover a face, not an edge
  for (const auto& [Colour, Pixels] : Shades)
    if (Pixels > 300) Greys.insert(qGray(Colour));
  // The set merges equal greys, so a size of 3 means three faces that also differ in brightness.
  ASSERT_EQ(Greys.size(), 3u);
  // The set is sorted, so its last element is the lightest face and its first the darkest.
  EXPECT_GT(*Greys.rbegin() - *Greys.begin(), 60) << "the faces differ clearly";
  EXPECT_FALSE(Preview.View->Smooth()) << "its corners are hard";
}

// A sphere of latitude and longitude bands; Shared: the bands share their
// vertices, else every triangle has its own.
TShownMesh Sphere(bool Shared, int Bands = 24) {
  TShownMesh Mesh;
  const auto Point = [Bands](int Latitude, int Longitude) {
    // Up runs from 0 at the pole Y = 1 to pi at Y = -1, and Round goes once about the Y axis.
    const double Up = M_PI * Latitude / Bands, Round = 2 * M_PI * Longitude / Bands;
    return std::array<float, 3>{float(std::sin(Up) * std::cos(Round)), float(std::cos(Up)),
                                float(std::sin(Up) * std::sin(Round))};
  };
  // Both loops include Bands, so the last column repeats the positions of the first and each pole
  // is a whole row of vertices in one place. With 24 bands that makes 25 * 25 = 625 positions.
  for (int La = 0; La <= Bands; ++La)
    for (int Lo = 0; Lo <= Bands; ++Lo) Mesh.Positions.push_back(Point(La, Lo));
  // Index of a point in the row-by-row order in which the positions were added: with 24 bands,
  // At(1, 0) is 25.
  const auto At = [Bands](int La, int Lo) { return std::uint32_t(La * (Bands + 1) + Lo); };
  for (int La = 0; La < Bands; ++La)
    for (int Lo = 0; Lo < Bands; ++Lo) {
      // Two triangles for each cell of the grid, 2 * 24 * 24 = 1152 for 24 bands. In the rows at
      // the poles one of the two has next to no area, as two of its corners fall together.
      Mesh.Triangles.push_back({At(La, Lo), At(La + 1, Lo), At(La + 1, Lo + 1)});
      Mesh.Triangles.push_back({At(La, Lo), At(La + 1, Lo + 1), At(La, Lo + 1)});
    }
  if (Shared) return Mesh;
  // Copies three positions for each triangle, so 1152 triangles get 3456 vertices and no index is
  // used twice. The shape stays the same; only the sharing is gone.
  TShownMesh Apart;
  for (const auto& Triangle : Mesh.Triangles) {
    const auto First = std::uint32_t(Apart.Positions.size());
    for (std::uint32_t V : Triangle) Apart.Positions.push_back(Mesh.Positions[V]);
    Apart.Triangles.push_back({First, First + 1, First + 2});
  }
  return Apart;
}

TEST(PreviewLight, ShadesSmoothWhereFacesShareVerticesAtSmallAngles) {
  struct TCase {
    const char* How;
    TShownMesh Mesh;
    bool Smooth;
  };
  // The sphere apart lacks shared vertices, and the cube shares them but at right angles, so each
  // of the two conditions for smooth shading fails once by itself.
  const TCase Cases[] = {{"shared sphere", Sphere(true), true},
                         {"sphere of separate triangles", Sphere(false), false},
                         {"cube", ShownMeshOf(BoxMesh({1, 1, 1})), false}};
  for (const TCase& Case : Cases) {
    TMeshView View;
    View.SetMesh(Case.Mesh);
    EXPECT_EQ(View.Smooth(), Case.Smooth) << Case.How;
  }
}

// How often neighbouring pixels differ by a visible step, in the middle
// of the picture, where the sphere faces the viewer (towards its rim the
// light falls steeply off whatever the shading).
int Steps(const QImage& Picture) {
  int Count = 0;
  // For a width of 160 both loops run from 40 to 119, so X - 1 stays inside the picture. The rows
  // are taken from the width as well, which suits a square picture only.
  const int Middle = Picture.width() / 2, Reach = Picture.width() / 4;
  for (int Y = Middle - Reach; Y < Middle + Reach; ++Y)
    for (int X = Middle - Reach; X < Middle + Reach; ++X)
      Count += std::abs(qGray(Picture.pixel(X - 1, Y)) - qGray(Picture.pixel(X, Y))) > 2;
  return Count;
}

TEST(PreviewLight, SmoothShadingShowsNoFacets) {
  TMeshView View;
  // The two meshes have the same shape and are drawn by the same view at the same size, so the
  // counts differ through the shading alone.
  View.SetMesh(Sphere(true));
  const int Smooth = Steps(View.Render(kPictureSize));
  View.SetMesh(Sphere(false));
  const int Flat = Steps(View.Render(kPictureSize));
  // Makes sure that facets show up in the count at all; without it the comparison below could pass
  // on a poor measure.
  EXPECT_GT(Flat, 200);
  EXPECT_LT(4 * Smooth, Flat);
}

TEST(PreviewDrawing, ThePictureIsTheSameHoweverManyThreadsDrawIt) {
  TTempDir Folder;
  WriteBytes(Folder / "square.xm", SquareXm(true));
  TPreviewWindow Textured(Folder / "square.xm");
  TMeshView Sphered;
  Sphered.SetMesh(Sphere(true));
  // One textured plane and one smoothly shaded sphere, each with and without the wire, so the
  // different ways of drawing are all compared.
  for (TMeshView* View : {Textured.View, &Sphered})
    for (const bool Wire : {false, true}) {
      View->SetWire(Wire);
      View->SetDrawingThreads(1);
      // The picture of a single thread is the reference, and the others must match it pixel for
      // pixel. Neither 203 nor 157 divides by 2, 5 or 8, so the picture can't be cut into equal
      // strips.
      const QImage One = View->Render(QSize(203, 157));
      for (const unsigned Threads : {2u, 5u, 8u}) {
        View->SetDrawingThreads(Threads);
        EXPECT_EQ(View->Render(QSize(203, 157)), One) << Threads << " threads, wire " << Wire;
      }
    }
}

// Looking straight along -Z at a square at Z 1 and a triangle at Z -1 (or
// the other way round), whose lower edge runs across the middle.
TShownMesh SquareAndTriangle(bool TriangleBehind) {
  // The viewer is on the +Z side, so the larger Z is nearer: with TriangleBehind the square gets 1
  // and hides the triangle at -1.
  const float Square = TriangleBehind ? 1 : -1, Triangle = -Square;
  return {{{-1, -1, Square}, {1, -1, Square}, {1, 1, Square}, {-1, 1, Square},
           {-0.6f, 0.3f, Triangle}, {0.6f, 0.3f, Triangle}, {0, 0.8f, Triangle}},
          {},
          {{0, 1, 2}, {0, 2, 3}, {4, 5, 6}}};
}

TEST(PreviewWire, DrawsOnlyTheEdgesNothingHides) {
  for (const bool Behind : {false, true}) {
    TMeshView View;
    View.SetMesh(SquareAndTriangle(Behind));
    // No turn at all, so that X and Y of the mesh run along the picture's columns and rows and the
    // pixel positions below can be worked out.
    View.SetTurn(0, 0);
    View.FitToView();
    View.SetWire(true);
    const QImage Picture = View.Render(kPictureSize);
    // The square fills 90% of the picture: the edge at Y 0.3 lies on row
    // 80 - 0.3 * 72; the square's diagonal crosses it near column 102.
    int EdgePixels = 0;
    // The edge spans X -0.6 to 0.6, about columns 37 to 123, so 45 to 114 lie well inside it. Of
    // these 70 columns, the 9 from 98 to 106 are left out, as the diagonal would count there even
    // with the edge hidden; 61 remain, and more than 50 must be wire.
    for (int X = 45; X < 115; ++X) EdgePixels += std::abs(X - 102) > 4 && IsWire(Picture.pixelColor(X, 58));
    EXPECT_EQ(EdgePixels > 50, !Behind) << (Behind ? "behind" : "in front");
    // The diagonal passes through the centre, below the triangle, so it is visible in both
    // arrangements. Two neighbouring pixels are accepted because the centre lies on the border
    // between them.
    EXPECT_TRUE(IsWire(Picture.pixelColor(80, 80)) || IsWire(Picture.pixelColor(79, 80))) << "the diagonal";
  }
}

TEST(PreviewWire, ADenseMeshStaysShaded) {
  // Edges of about a pixel: every pixel of the sphere lies on one.
  TMeshView View;
  View.SetMesh(Sphere(true, 160));
  const QImage Plain = View.Render(kPictureSize);
  View.SetWire(true);
  const QImage Wired = View.Render(kPictureSize);
  struct TGreys {
    double Mean = 0;
    // Start at the opposite ends of the range, so the first pixel replaces both.
    int Darkest = 255, Lightest = 0;
  };
  const auto Greys = [](const QImage& Picture) {
    TGreys Found;
    int Drawn = 0;
    for (int Y = 60; Y < 100; ++Y)  // across the middle of the sphere
      for (int X = 20; X < 140; ++X) {
        const int Grey = qGray(Picture.pixel(X, Y));
        Found.Mean += Grey, ++Drawn;
        Found.Darkest = std::min(Found.Darkest, Grey), Found.Lightest = std::max(Found.Lightest, Grey);
      }
    Found.Mean /= Drawn;
    return Found;
  };
  const TGreys Before = Greys(Plain), After = Greys(Wired);
  // The wire may darken the sphere by less than a quarter on average.
  EXPECT_GT(After.Mean, 0.75 * Before.Mean);
  // More than half of the range from dark to light has to remain: a range of 100 greys may not
  // shrink to 50. A uniform tangle of wire would fail here even if its mean were right.
  EXPECT_GT(After.Lightest - After.Darkest, (Before.Lightest - Before.Darkest) / 2) << "the shading shows through";
}

// A tower four times as high as it is wide along the file's Up axis.
std::array<float, 3> TowerSize(TUpAxis Up) { return Up == TUpAxis::Z ? std::array<float, 3>{1, 1, 4} : std::array<float, 3>{1, 4, 1}; }

struct TUpCase {
  const char* How;
  const char* Name;
  // Writes the file itself, since each format has its own writer or text builder.
  std::function<void(const std::string& Path)> Write;
  // The axis the preview has to start with for this file.
  TUpAxis Up;
};
void PrintTo(const TUpCase& Case, std::ostream* Out) { *Out << Case.How; }

// An ASE scene as an editor exports it, its vertices and faces those of Mesh.
std::string EditorAse(const xmmesh& Mesh) {
  // The counts 8 and 12 are fixed in the text, so Mesh must be a box from BoxMesh.
  std::string Text =
      "*3DSMAX_ASCIIEXPORT 200\n*COMMENT \"AsciiExport Version 2.00\"\n*GEOMOBJECT {\n*NODE_NAME \"Tower\"\n*MESH {\n"
      "*MESH_NUMVERTEX 8\n*MESH_NUMFACES 12\n*MESH_VERTEX_LIST {\n";
  for (std::size_t I = 0; I < Mesh.PlainVertices.size(); ++I) {
    const XmPlainVertex& V = Mesh.PlainVertices[I];
    Text += "*MESH_VERTEX " + std::to_string(I) + " " + std::to_string(V.X) + " " + std::to_string(V.Y) + " " +
            std::to_string(V.Z) + "\n";
  }
  Text += "}\n*MESH_FACE_LIST {\n";
  // Three indices a face, 36 in all; the face lines carry no edge flags, smoothing group or
  // material.
  for (std::size_t F = 0; F < 12; ++F)
    Text += "*MESH_FACE " + std::to_string(F) + ": A: " + std::to_string(Mesh.Indices[3 * F]) +
            " B: " + std::to_string(Mesh.Indices[3 * F + 1]) + " C: " + std::to_string(Mesh.Indices[3 * F + 2]) + "\n";
  return Text + "}\n}\n}\n";
}

std::string ObjOf(const xmmesh& Mesh) {
  std::string Text;
  for (const XmPlainVertex& V : Mesh.PlainVertices)
    Text += "v " + std::to_string(V.X) + " " + std::to_string(V.Y) + " " + std::to_string(V.Z) + "\n";
  // OBJ numbers vertices from 1 and the mesh from 0, hence the + 1: the triangle 0, 2, 1 becomes
  // "f 1 3 2".
  for (std::size_t I = 0; I < Mesh.Indices.size(); I += 3)
    Text += "f " + std::to_string(Mesh.Indices[I] + 1) + " " + std::to_string(Mesh.Indices[I + 1] + 1) + " " +
            std::to_string(Mesh.Indices[I + 2] + 1) + "\n";
  return Text;
}

class PreviewUpAxis : public ::testing::TestWithParam<TUpCase> {};

// The surface's height over its width on the screen.
double Upright(const QImage& Picture) {
  const std::vector<QPoint> Surface = SurfacePixels(Picture);
  // The bounds start inside out, so the first pixel sets all four. With no surface at all the
  // height comes out negative, and the result can't pass for a standing tower.
  int Left = Picture.width(), Right = 0, Top = Picture.height(), Bottom = 0;
  for (const QPoint& P : Surface) {
    Left = std::min(Left, P.x()), Right = std::max(Right, P.x());
    Top = std::min(Top, P.y()), Bottom = std::max(Bottom, P.y());
  }
  // Both ends count, hence the + 1: a surface over rows 20 to 139 and columns 60 to 99 is 120 high
  // and 40 wide, which gives 3. The lower limit of 1 prevents a division by zero.
  return double(Bottom - Top + 1) / std::max(1, Right - Left + 1);
}

TEST_P(PreviewUpAxis, FollowsTheFileAndUSwitchesIt) {
  const TUpCase& Case = GetParam();
  TTempDir Folder;
  Case.Write(Folder / Case.Name);
  TPreviewWindow Preview(Folder / Case.Name);
  TMeshView& View = *Preview.View;
  // Without a mesh the pictures below would mean nothing, so the test ends here and prints the
  // view's message.
  ASSERT_GT(View.TriangleCount(), 0u) << View.Message().toStdString();
  EXPECT_EQ(View.UpAxis(), Case.Up);
  // The tower stands, and turning it about the up axis keeps it standing.
  const double Standing = Upright(View.Render(kPictureSize));
  EXPECT_GT(Standing, 1.5);
  QTest::keyClick(&View, Qt::Key_Left);
  EXPECT_GT(Upright(View.Render(kPictureSize)), 1.5);
  // Takes back the turn first, so that the picture after U differs from the one measured as
  // Standing by the up axis alone.
  QTest::keyClick(&View, Qt::Key_R);
  QTest::keyClick(&View, Qt::Key_U);
  EXPECT_NE(View.UpAxis(), Case.Up);
  EXPECT_LT(Upright(View.Render(kPictureSize)), Standing / 2) << "it lies";
  // The label must name the axis now in use, not the one the file started with.
  EXPECT_NE(Preview.ViewFacts->text().indexOf(View.UpAxis() == TUpAxis::Y ? "Y up" : "Z up"), -1);
}

// Each tower is tall along the axis its case expects, so it stands only if the preview picks that
// axis. The two .ase cases expect different axes, which means the file's extension can't decide
// it.
INSTANTIATE_TEST_SUITE_P(
    Files, PreviewUpAxis,
    ::testing::Values(
        TUpCase{"Xm", "tower.xm", [](const std::string& Path) { WriteXmFile(Path, BoxMesh(TowerSize(TUpAxis::Y))); },
                TUpAxis::Y},
        TUpCase{"EditorAse", "tower.ase",
                [](const std::string& Path) { WriteBytes(Path, EditorAse(BoxMesh(TowerSize(TUpAxis::Z)))); },
                TUpAxis::Z},
        TUpCase{"OurAse", "tower.ase",
                [](const std::string& Path) { WriteAseFile(Path, BoxMesh(TowerSize(TUpAxis::Y))); }, TUpAxis::Y},
        TUpCase{"Glb", "tower.glb",
                [](const std::string& Path) { WriteBytes(Path, GlbBytes(BoxMesh(TowerSize(TUpAxis::Y)), "tower")); },
                TUpAxis::Y},
        TUpCase{"Obj", "tower.obj",
                [](const std::string& Path) { WriteBytes(Path, ObjOf(BoxMesh(TowerSize(TUpAxis::Y)))); },
                TUpAxis::Y}),
    [](const auto& Info) { return std::string(Info.param.How); });

// Files that read but whose meshes have more vertices than an XM file
// holds: the first triangle small, the second naming the last vertex.
std::string TooManyVerticesAse() {
  // 64 more than the 65536 vertices that 16-bit indices can tell apart.
  constexpr int Count = 65600;
  std::string Text = "*3DSMAX_ASCIIEXPORT 200\n*GEOMOBJECT {\n*NODE_NAME \"Big\"\n*MESH {\n*MESH_NUMVERTEX " +
                     std::to_string(Count) + "\n*MESH_NUMFACES 2\n*MESH_VERTEX_LIST {\n";
  // The remainder by 3 gives the corners (0, 0), (1, 0) and (0, 1) in turn, and only the last
  // three vertices have Z 1. So 65597, 65598 and 65599, with remainders 2, 0 and 1, are three
  // different corners and form a real triangle. The comparisons print as 0 or 1.
  for (int I = 0; I < Count; ++I)
    Text += "*MESH_VERTEX " + std::to_string(I) + " " + std::to_string(I % 3 == 1) + " " + std::to_string(I % 3 == 2) +
            " " + std::to_string(I >= Count - 3) + "\n";
  const std::string Tail = " AB: 1 BC: 1 CA: 0 *MESH_SMOOTHING 1 *MESH_MTLID 0\n";
  // The first face would fit an XM file; the second names vertices above 65535, the largest 16-bit
  // index.
  return Text + "}\n*MESH_FACE_LIST {\n*MESH_FACE 0: A: 0 B: 1 C: 2" + Tail +
         "*MESH_FACE 1: A: 65597 B: 65598 C: 65599" + Tail + "}\n}\n}\n";
}

std::string TooManyVerticesObj() {
  std::string Text;
  constexpr int Triangles = 21846;  // 65538 vertices of their own
  // Triangle T lies in its own plane X = T, so no two vertices have the same position and none
  // could be merged to get below the limit.
  for (int T = 0; T < Triangles; ++T)
    Text += "v " + std::to_string(T) + " 0 0\nv " + std::to_string(T) + " 1 0\nv " + std::to_string(T) + " 0 1\n";
  for (int T = 0; T < Triangles; ++T)
    Text += "f " + std::to_string(3 * T + 1) + " " + std::to_string(3 * T + 2) + " " + std::to_string(3 * T + 3) + "\n";
  return Text;
}

// A grid of 265 by 265 vertices over the unit square, one primitive.
std::string TooManyVerticesGlb() {
  // 265 * 265 = 70225 vertices, above 65536; a side of 256 would still fit exactly.
  constexpr std::uint32_t Side = 265;
  testing::TGltfBuilder B;
  std::vector<float> Positions;
  // Dividing by Side - 1 puts the last row and column at exactly 1.
  for (std::uint32_t Row = 0; Row < Side; ++Row)
    for (std::uint32_t Column = 0; Column < Side; ++Column)
      Positions.insert(Positions.end(), {float(Column) / (Side - 1), float(Row) / (Side - 1), 0});
  std::vector<std::uint32_t> Indices;
  // A cell needs a neighbour to the right and one in the next row, so the last row and column
  // start none: 264 * 264 cells are left. The first has Corner 0 and gives 0, 1, 265 and 265, 1,
  // 266.
  for (std::uint32_t Row = 0; Row + 1 < Side; ++Row)
    for (std::uint32_t Column = 0; Column + 1 < Side; ++Column) {
      const std::uint32_t Corner = Row * Side + Column;
      Indices.insert(Indices.end(), {Corner, Corner + 1, Corner + Side, Corner + Side, Corner + 1, Corner + Side + 1});
    }
  const int Position = B.Floats(Positions, 3);
  // 32-bit indices, because the largest is 70224 and 16 bits would not hold it.
  const int Index = B.Data(Indices, testing::TGltfBuilder::kUnsignedInt, 1, "SCALAR");
  // No mode is given, which in glTF means triangles.
  B.Mesh(testing::TGltfBuilder::TJson::array({{{"attributes", {{"POSITION", Position}}}, {"indices", Index}}}));
  B.Add("nodes", {{"mesh", 0}});
  return B.Glb();
}

// These files can be read, so the mesh is drawn and the view's message stays empty; the reason
// goes into a label of its own. That is the difference from the broken files, whose message takes
// the mesh's place.
TEST(PreviewRefusal, AFileThatReadsButWouldNotConvertShowsItsMeshAndTheReason) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::size_t Triangles;
    const char* Reason;
  };
  const TCase Cases[] = {{"big.ase", TooManyVerticesAse(), 2, "which a 16-bit XM index cannot hold"},
                         {"big.obj", TooManyVerticesObj(), 21846, "an XM file holds at most 65536"},
                         {"big.glb", TooManyVerticesGlb(), 2 * 264 * 264, "an XM mesh holds at most 65,536"}};
  for (const TCase& Case : Cases) {
    TTempDir Folder;
    WriteBytes(Folder / Case.Name, Case.Bytes);
    TPreviewWindow Preview(Folder / Case.Name);
    EXPECT_EQ(Preview.View->Message().toStdString(), "") << Case.Name;
    EXPECT_EQ(Preview.View->TriangleCount(), Case.Triangles) << Case.Name;
    EXPECT_GT(Count(Preview.View->Render(kPictureSize)).Drawn, 1000) << Case.Name;
    // Asks isHidden and not isVisible, as the latter is false for every child of a window that
    // isn't shown.
    EXPECT_FALSE(Preview.Refusal->isHidden()) << Case.Name;
    const std::string Reason = Preview.Refusal->text().toStdString();
    EXPECT_NE(Reason.find(Case.Reason), std::string::npos) << Reason;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(Reason.rfind("Converting it would fail: ", 0), 0u) << Reason;
    EXPECT_TRUE(Preview.ObjectList->isHidden()) << "one object leaves nothing to choose";
  }
}

TEST(PreviewRefusal, AConvertibleFileShowsNoReason) {
  TTempDir Folder;
  ASSERT_TRUE(WriteXmFile(Folder / "cube.xm", BoxMesh({1, 1, 1})));
  TPreviewWindow Preview(Folder / "cube.xm");
  EXPECT_TRUE(Preview.Refusal->isHidden());
  EXPECT_TRUE(Preview.ObjectList->isHidden()) << "an XM file has one mesh";
}

TEST(PreviewObjects, ListsTheScenesObjectsAndMarksThoseTheChoiceWrites) {
  // The choice as kind, name and number (a table of whole choices makes
  // GCC 12 in Release see their names as uninitialised).
  struct TCase {
    const char* How;
    TObjectChoice::TKind Kind;
    const char* ObjectName;
    // Counted from 0: number 1 is the square. The other kinds of choice leave it at 0.
    std::size_t Number;
    std::size_t Triangles;
    // For each object in the file's order, whether it must be listed in bold as one that will be
    // written.
    std::vector<bool> Marked;
    const char* Caption;
  };
  using TKind = TObjectChoice::TKind;
  const TCase Cases[] = {
      {"first", TKind::FirstTopLevel, "", 0, 1, {true, false}, "Objects (the run writes the first object):"},
      {"by name", TKind::ByName, "Square", 0, 2, {false, true},
       "Objects (the run writes the object named \"Square\"):"},
      {"by number", TKind::ByNumber, "", 1, 2, {false, true}, "Objects (the run writes object 1):"},
      {"merged", TKind::Merge, "", 0, 3, {true, true}, "Objects (the run writes all objects, merged):"}};
  // Both files hold the same two objects in the same order, so one table serves both. The OBJ
  // square is a single face of four corners, which the view must still count as two triangles.
  for (const char* Name : {"two.ase", "two.obj"})
    for (const TCase& Case : Cases) {
      TTempDir Folder;
      WriteBytes(Folder / Name, std::string(Name) == "two.ase" ? kTwoObjectsAse : kTwoObjectsObj);
      const TObjectChoice Choice{Case.Kind, Case.ObjectName, Case.Number};
      TPreviewWindow Preview(Folder / Name, SerialExecutor(), nullptr, Choice);
      EXPECT_EQ(Preview.View->TriangleCount(), Case.Triangles) << Name << ", " << Case.How;
      EXPECT_EQ(Preview.Objects->text().toStdString(), Case.Caption);
      // Has to stop the test if it fails: item() returns null past the end of the list, and the
      // loop uses the item at once.
      ASSERT_EQ(Preview.ObjectList->count(), 2) << Name;
      for (int I = 0; I < 2; ++I) {
        const QListWidgetItem* Item = Preview.ObjectList->item(I);
        EXPECT_EQ(Item->font().bold(), Case.Marked[std::size_t(I)]) << Name << ", " << Case.How << ", " << I;
        EXPECT_NE(Item->text().indexOf(I == 0 ? "0 \"Tri\"" : "1 \"Square\""), -1)
            << Item->text().toStdString();
      }
    }
}

TEST(PreviewObjects, AnObjectTheFileDoesNotHaveIsSaidInPlaceOfTheMesh) {
  TTempDir Folder;
  WriteBytes(Folder / "two.ase", kTwoObjectsAse);
  // The list still shows both objects below, so the names that could have been chosen remain in
  // sight.
  TPreviewWindow Preview(Folder / "two.ase", SerialExecutor(), nullptr, {TObjectChoice::TKind::ByName, "Roof", 0});
  EXPECT_NE(Preview.View->Message().indexOf("\"Roof\""), -1) << Preview.View->Message().toStdString();
  EXPECT_EQ(Preview.ObjectList->count(), 2);
}

TEST(PreviewFacts, ShowTheFileByItsNameAndBreakNoPoint) {
  TTempDir Folder;
  // Sizes with many digits make the points of the bounding box long, which tempts a line break
  // inside their brackets.
  ASSERT_TRUE(WriteXmFile(Folder / "cube.xm", BoxMesh({1234.5678f, 2345.6789f, 3456.7891f})));
  TPreviewWindow Preview(Folder / "cube.xm");
  // Not flattened, because this test is about where the lines break.
  const std::string Facts = Preview.Facts->toPlainText().toStdString();
  EXPECT_EQ(Facts.rfind("cube.xm: XM\n", 0), 0u) << Facts;
  EXPECT_EQ(Facts.find(Folder.Path()), std::string::npos) << "no folder path in\n" << Facts;
  // The offscreen screen is narrow: the long header line is broken, after
  // its commas only.
  EXPECT_EQ(Preview.Facts->lineWrapMode(), QPlainTextEdit::NoWrap);
  // The text after the break continues on a line of its own, indented by six blanks.
  EXPECT_NE(Facts.find("\n      vertex format 0x20000002,"), std::string::npos) << Facts;
  // A point is one phrase, however long.
  for (const QString& Line : Preview.Facts->toPlainText().split('\n'))
    EXPECT_EQ(Line.count('('), Line.count(')')) << Line.toStdString();
  EXPECT_NE(FactsOf(Preview).find("bounding box: (0, 0, 0) to (1234.5"), std::string::npos) << Facts;
  // Apart from blanks and line breaks, the panel must hold the whole text of FileInfoText, with
  // only the path cut down to the file's name.
  TFileInfo Info = DescribeFile(Folder / "cube.xm");
  Info.Path = "cube.xm";
  EXPECT_EQ(FactsOf(Preview), Flattened(FileInfoText(Info)));
  EXPECT_EQ(TPreviewWindow::ShownPath(QDir::homePath().toStdString() + "/meshes/cube.xm").toStdString(),
            "~/meshes/cube.xm");
}

TEST(PreviewKeys, EscapeAndCtrlWCloseItWhereverTheFocusIs) {
  TTempDir Folder;
  WriteBytes(Folder / "two.ase", kTwoObjectsAse);
  // The modifiers go along with the key: W without Ctrl is the view's key for the wire.
  for (const QKeyCombination Key : {QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::CTRL | Qt::Key_W)})
    for (int Focus = 0; Focus < 3; ++Focus) {
      // On the heap, because closing the window deletes it; the QPointer then turns null by
      // itself, which is how the test sees the deletion.
      QPointer<TPreviewWindow> Preview = new TPreviewWindow(Folder / "two.ase");
      Preview->show();
      QWidget* const Focused[] = {Preview->View, Preview->Facts, Preview->ObjectList};
      QTest::keyClick(Focused[Focus], Key.key(), Key.keyboardModifiers());
      // A window that is already gone counts as closed, so the pointer is tested before it is
      // used.
      EXPECT_FALSE(Preview && Preview->isVisible()) << Focused[Focus]->metaObject()->className();
      // No event loop runs here, so a deletion that was put off until later is carried out by this
      // call.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_TRUE(Preview.isNull()) << "closing deletes it";
      // Does nothing when the window has deleted itself, and frees it when the check above has
      // failed.
      delete Preview.data();
    }
}

TEST(PreviewKeys, ArrowsTurnPlusAndMinusZoomFFitsAfterAPan) {
  TTempDir Folder;
  ASSERT_TRUE(WriteXmFile(Folder / "cube.xm", BoxMesh({1, 1, 1})));
  TPreviewWindow Preview(Folder / "cube.xm");
  TMeshView* View = Preview.View;
  // The picture is drawn at the widget's own size, so a drag of 20 pixels can be compared with a
  // shift of 20 pixels in the picture.
  View->resize(240, 240);
  const QSize Size = View->size();
  const QImage Start = View->Render(Size);
  for (const Qt::Key Key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down}) {
    QTest::keyClick(View, Key);
    EXPECT_NE(View->Render(Size), Start) << Key;
    // Back to the start after each arrow, so every key is compared from the same view and two
    // opposite turns can't cancel out.
    QTest::keyClick(View, Qt::Key_R);
    EXPECT_EQ(View->Render(Size), Start) << Key;
  }
  const int Drawn = Count(Start).Drawn;
  QTest::keyClick(View, Qt::Key_Minus);
  EXPECT_LT(Count(View->Render(Size)).Drawn, Drawn);
  // Pressed twice, as the first has the minus to make up for.
  QTest::keyClick(View, Qt::Key_Plus);
  QTest::keyClick(View, Qt::Key_Plus);
  EXPECT_GT(Count(View->Render(Size)).Drawn, Drawn);
  QTest::keyClick(View, Qt::Key_F);
  EXPECT_EQ(View->Render(Size), Start) << "fitted as at the start";

  // A right drag pans: the surface moves by the drag.
  const auto Leftmost = [](const QImage& Picture) {
    // Starts beyond the last column, so a picture without any surface gives its width.
    int Left = Picture.width();
    for (const QPoint& P : SurfacePixels(Picture)) Left = std::min(Left, P.x());
    return Left;
  };
  const QPoint Middle(120, 120);
  QTest::mousePress(View, Qt::RightButton, {}, Middle);
  QMouseEvent Drag(QEvent::MouseMove, QPointF(Middle + QPoint(20, 0)), View->mapToGlobal(QPointF(Middle + QPoint(20, 0))),
                   Qt::NoButton, Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(View, &Drag);
  QTest::mouseRelease(View, Qt::RightButton, {}, Middle + QPoint(20, 0));
  // The surface follows the pointer exactly, one pixel for each pixel dragged.
  EXPECT_EQ(Leftmost(View->Render(Size)), Leftmost(Start) + 20);
  // Home has to take back the pan as well for the first picture to return.
  QTest::keyClick(View, Qt::Key_Home);
  EXPECT_EQ(View->Render(Size), Start);
}

TEST(PreviewPlacement, BesideTheMainWindowCascadedAndOnTheScreen) {
  // Low is only as high as the wanted window, so any start below its top edge has to be moved up.
  const QRect Screen(0, 0, 1280, 1024), Low(0, 0, 1280, 600);
  const QSize Wanted(700, 600);
  struct TCase {
    const char* How;
    QRect Main;
    QSize Wanted;
    // Narrowest is the least width worth squeezing the window to beside the main one; Opened is
    // how many previews came before, which sets the step of the cascade.
    int Narrowest, Opened;
    QRect Available, Frame;
  };
  // The gap to the main window is 8: its right edge is 10 + 560 = 570, so the preview starts at
  // 578. The next one moves by 28 to 606, 38, but 606 + 700 passes 1280, so X goes back to 580. On
  // the left, 720 - 8 - 700 is 12. With the main window at 600, the left side leaves 592: enough
  // for a narrowest width of 400, but not for 650, where the window keeps its 700 and overlaps the
  // main one.
  const TCase Cases[] = {
      {"right of it", {10, 10, 560, 704}, Wanted, 400, 0, Screen, {578, 10, 700, 600}},
      {"the next a step down, kept on the screen", {10, 10, 560, 704}, Wanted, 400, 1, Screen, {580, 38, 700, 600}},
      {"the ninth starts again", {10, 10, 560, 704}, Wanted, 400, 8, Screen, {578, 10, 700, 600}},
      {"left of it", {720, 50, 560, 704}, Wanted, 400, 0, Screen, {12, 50, 700, 600}},
      {"narrowed to the wider side", {600, 50, 660, 704}, Wanted, 400, 0, Low, {0, 0, 592, 600}},
      {"too narrow there: against its edge", {600, 50, 660, 704}, Wanted, 650, 0, Low, {0, 0, 700, 600}},
      {"larger than the screen", {0, 0, 560, 704}, QSize(2000, 900), 800, 0, Low, {0, 0, 1280, 600}},
  };
  for (const TCase& Case : Cases)
    EXPECT_EQ(PreviewFrame(Case.Main, Case.Wanted, Case.Narrowest, Case.Opened, Case.Available), Case.Frame)
        << Case.How;
}

TEST(PreviewPlacement, ALargerFontStillFitsTheScreen) {
  TTempDir Folder;
  WriteBytes(Folder / "two.ase", kTwoObjectsAse);
  const QFont Before = QApplication::font();
  QFont Large = Before;
  Large.setPointSizeF(Before.pointSizeF() * 1.5);  // as at a font DPI of 144
  // Set before any of the windows is made, so all of them are laid out with the larger font.
  QApplication::setFont(Large);
  QWidget Main;
  Main.setGeometry(20, 20, 560, 400);
  Main.show();
  const QRect Available = Main.screen()->availableGeometry();
  std::vector<QRect> Frames;
  // The previews stay open together, so each has to find another place than the one before it.
  for (int I = 0; I < 3; ++I) {
    auto* Preview = new TPreviewWindow(Folder / "two.ase", SerialExecutor(), &Main);
    Preview->show();
    Frames.push_back(Preview->frameGeometry());
    EXPECT_TRUE(Available.contains(Preview->frameGeometry())) << I;
  }
  // The font belongs to the whole application, so it is put back for the tests that run after this
  // one.
  QApplication::setFont(Before);
  EXPECT_NE(Frames[0].topLeft(), Frames[1].topLeft()) << "not stacked";
  EXPECT_NE(Frames[1].topLeft(), Frames[2].topLeft()) << "not stacked";
}

}  // namespace
}  // namespace meshferry
