#include "app/MeshView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace meshferry {

namespace {

using TVector = std::array<float, 3>;

// The start view looks a little from above and from the side, so a flat
// mesh in any plane shows as a surface, not as a line.
constexpr double kStartYaw = 0.6;
constexpr double kStartPitch = 0.45;
constexpr double kRadiansPerPixel = 0.01;
constexpr double kRadiansPerKey = 0.2617993877991494;  // 15 degrees
constexpr double kZoomPerStep = 1.15;
constexpr double kMaxPitch = 1.55;
// A fitted mesh fills this share of the view's smaller side.
constexpr double kFilled = 0.9;
constexpr int kCheckerSquares = 8;
// A pixel on the edge two triangles share belongs to both, less this much
// of a weight, so that rounding leaves no hole along the edge.
constexpr float kEdgeSlack = 1e-5f;

// The light, in the view's axes (x right, y up, z towards the viewer): a
// key light from above and to the left, and a weaker one along the view so
// that no face turned towards the viewer is black.
constexpr TVector kKeyLight{-0.45f, 0.55f, 0.70f};
constexpr float kAmbient = 0.2f, kKey = 0.6f, kFill = 0.28f;

// Smooth shading, when at least this share of the vertices faces use is
// shared by faces whose normals agree this well (the length of their
// mean): vertices of their own or hard edges are drawn flat.
constexpr float kSmoothShare = 0.5f;
constexpr float kSmoothAgreement = 0.94f;

const QColor kBackground(48, 52, 60);
const QColor kPlainSurface(200, 194, 184);
const QColor kCheckerLight(214, 190, 140);
const QColor kCheckerDark(150, 112, 70);
// The wire is laid over the surface half through, so a dense mesh stays
// shaded and does not turn into a solid colour.
const QColor kWireColour(20, 40, 110);
constexpr float kWireOpacity = 0.6f;
constexpr float kFullWireEdge = 6, kFaintestWire = 0.15f;
constexpr std::size_t kWireSample = 4096;
const QColor kGridColour(120, 126, 136);
constexpr float kGridOpacity = 0.55f;
constexpr int kGridCells = 10;
const QColor kAxisColours[3] = {QColor(225, 80, 70), QColor(90, 200, 90), QColor(90, 140, 245)};
constexpr int kAxesSize = 56;  // logical pixels of the mark's corner square

float Dot(const TVector& A, const TVector& B) { return A[0] * B[0] + A[1] * B[1] + A[2] * B[2]; }

TVector Cross(const TVector& A, const TVector& B) {
  return {A[1] * B[2] - A[2] * B[1], A[2] * B[0] - A[0] * B[2], A[0] * B[1] - A[1] * B[0]};
}

TVector Minus(const TVector& A, const TVector& B) { return {A[0] - B[0], A[1] - B[1], A[2] - B[2]}; }

TVector Unit(const TVector& V) {
  const float Length = std::sqrt(Dot(V, V));
  if (!(Length > 0) || !std::isfinite(Length)) return {0, 0, 0};
  return {V[0] / Length, V[1] / Length, V[2] / Length};
}

// The brightness of a surface of normal N (view axes), from either side.
float Brightness(TVector N) {
  if (N[2] < 0) N = {-N[0], -N[1], -N[2]};
  static const TVector Key = Unit(kKeyLight);
  return std::min(1.0f, kAmbient + kKey * std::max(0.0f, Dot(N, Key)) + kFill * N[2]);
}

QRgb Shaded(QRgb Colour, float Light) {
  return qRgb(int(qRed(Colour) * Light), int(qGreen(Colour) * Light), int(qBlue(Colour) * Light));
}

QRgb Blend(QRgb Under, QRgb Over, float Opacity) {
  const auto Mix = [Opacity](int A, int B) { return int(A + (B - A) * Opacity); };
  return qRgb(Mix(qRed(Under), qRed(Over)), Mix(qGreen(Under), qGreen(Over)), Mix(qBlue(Under), qBlue(Over)));
}

// A step of 1, 2 or 5 times a power of ten, near Span / Cells.
double RoundStep(double Span, int Cells) {
  const double Raw = Span / Cells;
  const double Power = std::pow(10.0, std::floor(std::log10(Raw)));
  for (double Factor : {1.0, 2.0, 5.0})
    if (Raw <= Factor * Power) return Factor * Power;
  return 10 * Power;
}

// Cuts the line A-B to the rectangle [0, Width) x [0, Height); false when
// nothing of it is inside (Liang-Barsky).
bool ClipLine(TMeshView::TScreenVertex& A, TMeshView::TScreenVertex& B, int Width, int Height) {
  double T0 = 0, T1 = 1;
  const double Dx = B.X - A.X, Dy = B.Y - A.Y;
  const double P[4] = {-Dx, Dx, -Dy, Dy};
  const double Q[4] = {A.X - 0.0, Width - 1.0 - A.X, A.Y - 0.0, Height - 1.0 - A.Y};
  for (int I = 0; I < 4; ++I) {
    if (P[I] == 0) {
      if (Q[I] < 0) return false;
      continue;
    }
    const double T = Q[I] / P[I];
    if (P[I] < 0)
      T0 = std::max(T0, T);
    else
      T1 = std::min(T1, T);
    if (T0 > T1) return false;
  }
  const TMeshView::TScreenVertex From = A;
  const auto At = [&](double T) {
    return TMeshView::TScreenVertex{float(From.X + T * Dx), float(From.Y + T * Dy), float(From.Z + T * (B.Z - From.Z))};
  };
  const TMeshView::TScreenVertex To = At(T1);
  A = At(T0);
  B = To;
  return true;
}

}  // namespace

// Where a picture is drawn: its pixels and its depth buffer (larger is
// nearer), taken once so that threads drawing bands of it share them.
struct TMeshView::TCanvas {
  QRgb* Pixels;
  std::size_t Stride;  // pixels from one row to the next
  int Width, Height;
  float* Depth;        // Width a row
  QRgb& Pixel(int X, int Y) const { return Pixels[std::size_t(Y) * Stride + std::size_t(X)]; }
  float& DepthAt(int X, int Y) const { return Depth[std::size_t(Y) * std::size_t(Width) + std::size_t(X)]; }
};

// The rows [Top, Bottom) of a picture, which one thread draws.
struct TMeshView::TBand {
  int Top, Bottom;
};

namespace {

using TCanvas = TMeshView::TCanvas;
using TBand = TMeshView::TBand;

// The pixels of a line of one device pixel where nothing stands in front
// of it by more than Bias (model units), on the rows of Band, each handed
// to Put(X, Y). The steps are those of the whole line in the picture,
// whatever the band.
template <class TPut>
void StepDepthLine(const TCanvas& Canvas, TMeshView::TScreenVertex A, TMeshView::TScreenVertex B, float Bias,
                   TBand Band, const TPut& Put) {
  if (std::max(A.Y, B.Y) < float(Band.Top) - 1 || std::min(A.Y, B.Y) > float(Band.Bottom) + 1) return;
  const auto Inside = [&Canvas](const TMeshView::TScreenVertex& P) {
    return P.X >= 0 && P.Y >= 0 && P.X <= float(Canvas.Width - 1) && P.Y <= float(Canvas.Height - 1);
  };
  if (!(Inside(A) && Inside(B)) &&
      (!std::isfinite(A.X + A.Y + B.X + B.Y) || !ClipLine(A, B, Canvas.Width, Canvas.Height)))
    return;
  const int Steps = std::max(1, int(std::ceil(std::max(std::abs(B.X - A.X), std::abs(B.Y - A.Y)))));
  const float Dx = (B.X - A.X) / float(Steps), Dy = (B.Y - A.Y) / float(Steps), Dz = (B.Z - A.Z) / float(Steps);
  for (int I = 0; I <= Steps; ++I) {
    const int X = int(A.X + float(I) * Dx), Y = int(A.Y + float(I) * Dy);
    if (X < 0 || Y < Band.Top || X >= Canvas.Width || Y >= Band.Bottom) continue;
    if (A.Z + float(I) * Dz + Bias < Canvas.DepthAt(X, Y)) continue;
    Put(X, Y);
  }
}

void DrawDepthLine(const TCanvas& Canvas, TMeshView::TScreenVertex A, TMeshView::TScreenVertex B, QRgb Colour,
                   float Opacity, float Bias, TBand Band) {
  StepDepthLine(Canvas, A, B, Bias, Band, [&](int X, int Y) {
    QRgb& Pixel = Canvas.Pixel(X, Y);
    Pixel = Blend(Pixel, Colour, Opacity);
  });
}

// Below this many triangles one thread draws the picture; above, the rows
// are shared among the machine's threads (up to kMostThreads), each band
// going through every triangle and filling only its rows, so the picture
// is the same however many draw it.
constexpr std::size_t kTrianglesPerThread = 50000;
constexpr unsigned kMostThreads = 8;

template <class TDraw>
void DrawInBands(int Height, unsigned Threads, const TDraw& Draw) {
  Threads = std::clamp(Threads, 1u, unsigned(std::max(Height, 1)));
  if (Threads == 1) return Draw(TBand{0, Height});
  std::vector<std::jthread> Workers;
  for (unsigned I = 1; I < Threads; ++I)
    Workers.emplace_back(Draw, TBand{int(Height * I / Threads), int(Height * (I + 1) / Threads)});
  Draw(TBand{0, int(Height / Threads)});
}

}  // namespace

std::array<float, 3> TMeshView::TTurn::Apply(const std::array<float, 3>& V) const {
  return {M[0] * V[0] + M[1] * V[1] + M[2] * V[2], M[3] * V[0] + M[4] * V[1] + M[5] * V[2],
          M[6] * V[0] + M[7] * V[1] + M[8] * V[2]};
}

TMeshView::TMeshView(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 200);
  ResetView();
}

void TMeshView::SetMesh(TShownMesh Mesh, TUpAxis Up) {
  Message_.clear();
  Mesh_ = std::move(Mesh);
  Up_ = Up;
  const std::size_t VertexCount = Mesh_.Positions.size();
  // The box of the vertices the faces use (other vertices are not seen);
  // the view turns about its middle.
  std::vector<bool> Used(VertexCount, Mesh_.Triangles.empty());
  for (const auto& Triangle : Mesh_.Triangles)
    for (std::uint32_t V : Triangle) Used[V] = true;
  for (std::size_t Axis = 0; Axis < 3; ++Axis) {
    Min_[Axis] = std::numeric_limits<float>::max();
    Max_[Axis] = std::numeric_limits<float>::lowest();
  }
  for (std::size_t V = 0; V < VertexCount; ++V)
    for (std::size_t Axis = 0; Axis < 3; ++Axis)
      if (Used[V] && std::isfinite(Mesh_.Positions[V][Axis])) {
        Min_[Axis] = std::min(Min_[Axis], Mesh_.Positions[V][Axis]);
        Max_[Axis] = std::max(Max_[Axis], Mesh_.Positions[V][Axis]);
      }
  double Radius2 = 0;
  for (std::size_t Axis = 0; Axis < 3; ++Axis) {
    if (Min_[Axis] > Max_[Axis]) Min_[Axis] = Max_[Axis] = 0;
    Centre_[Axis] = float((double(Min_[Axis]) + Max_[Axis]) / 2);
    Radius2 += std::pow((double(Max_[Axis]) - Min_[Axis]) / 2, 2);
  }
  Radius_ = Radius2 > 0 && std::isfinite(Radius2) ? float(std::sqrt(Radius2)) : 1.0f;

  // Face normals, and how well the faces at each vertex agree.
  FaceNormals_.assign(Mesh_.Triangles.size(), TVector{0, 0, 0});
  std::vector<TVector> UnitSums(VertexCount, TVector{0, 0, 0});
  std::vector<TVector> AreaSums(VertexCount, TVector{0, 0, 0});
  std::vector<std::uint32_t> Faces(VertexCount, 0);
  for (std::size_t T = 0; T < Mesh_.Triangles.size(); ++T) {
    const auto& Triangle = Mesh_.Triangles[T];
    const TVector& A = Mesh_.Positions[Triangle[0]];
    const TVector Area = Cross(Minus(Mesh_.Positions[Triangle[1]], A), Minus(Mesh_.Positions[Triangle[2]], A));
    FaceNormals_[T] = Unit(Area);
    for (std::uint32_t V : Triangle) {
      for (std::size_t Axis = 0; Axis < 3; ++Axis) {
        UnitSums[V][Axis] += FaceNormals_[T][Axis];
        AreaSums[V][Axis] += std::isfinite(Area[Axis]) ? Area[Axis] : 0;
      }
      ++Faces[V];
    }
  }
  std::size_t UsedVertices = 0, Agreeing = 0;
  for (std::size_t V = 0; V < VertexCount; ++V) {
    if (Faces[V] == 0) continue;
    ++UsedVertices;
    Agreeing += Faces[V] >= 2 && std::sqrt(Dot(UnitSums[V], UnitSums[V])) >= kSmoothAgreement * float(Faces[V]);
  }
  Smooth_ = UsedVertices > 0 && float(Agreeing) >= kSmoothShare * float(UsedVertices);
  VertexNormals_.clear();
  if (Smooth_) {
    VertexNormals_.reserve(VertexCount);
    for (const TVector& Sum : AreaSums) VertexNormals_.push_back(Unit(Sum));
  }
  ResetView();
  emit ViewChanged();
}

void TMeshView::ShowMessage(const QString& Text) {
  Message_ = Text;
  Mesh_ = {};
  FaceNormals_.clear();
  VertexNormals_.clear();
  update();
}

void TMeshView::SetWire(bool Wire) {
  Wire_ = Wire;
  update();
}

void TMeshView::SetUpAxis(TUpAxis Up) {
  Up_ = Up;
  FitToView();
  emit ViewChanged();
}

void TMeshView::Turn(QPoint Delta) { SetTurn(Yaw_ + Delta.x() * kRadiansPerPixel, Pitch_ + Delta.y() * kRadiansPerPixel); }

void TMeshView::SetTurn(double Yaw, double Pitch) {
  Yaw_ = Yaw;
  Pitch_ = std::clamp(Pitch, -kMaxPitch, kMaxPitch);
  update();
}

void TMeshView::Pan(QPointF Delta) {
  const double PerPixel = 1 / PixelsPerUnit(size());
  Pan_[0] += Delta.x() * PerPixel;
  Pan_[1] -= Delta.y() * PerPixel;
  update();
}

void TMeshView::Zoom(double Steps) {
  Scale_ = std::clamp(Scale_ * std::pow(kZoomPerStep, Steps), 1e-3, 1e3);
  update();
}

void TMeshView::FitToView() {
  const TTurn Turn = CurrentTurn();
  double Left = std::numeric_limits<double>::max(), Right = std::numeric_limits<double>::lowest();
  double Bottom = Left, Top = Right;
  for (const auto& Triangle : Mesh_.Triangles)
    for (std::uint32_t V : Triangle) {
      const TVector P = Turn.Apply(Minus(Mesh_.Positions[V], Centre_));
      if (!std::isfinite(P[0]) || !std::isfinite(P[1])) continue;
      Left = std::min(Left, double(P[0]));
      Right = std::max(Right, double(P[0]));
      Bottom = std::min(Bottom, double(P[1]));
      Top = std::max(Top, double(P[1]));
    }
  Pan_ = {0, 0};
  Scale_ = 1;
  const double Half = std::max(Right - Left, Top - Bottom) / 2;
  if (Left <= Right && Half > 0 && std::isfinite(Half)) {
    Pan_ = {-(Left + Right) / 2, -(Bottom + Top) / 2};
    Scale_ = std::clamp(double(Radius_) / Half, 1e-3, 1e3);
  }
  update();
}

void TMeshView::ResetView() {
  Yaw_ = kStartYaw;
  Pitch_ = kStartPitch;
  FitToView();
}

// The world's up axis made Y (for Z up: X stays, Z becomes Y, Y becomes
// -Z, a turn, not a mirror), then yaw about it and pitch about the
// screen's horizontal.
TMeshView::TTurn TMeshView::CurrentTurn() const {
  const float Cy = float(std::cos(Yaw_)), Sy = float(std::sin(Yaw_));
  const float Cp = float(std::cos(Pitch_)), Sp = float(std::sin(Pitch_));
  // Yaw then pitch, for a point whose Y is up: as rows.
  const std::array<float, 9> Turned{Cy, 0, Sy, -Sp * -Sy, Cp, -Sp * Cy, Cp * -Sy, Sp, Cp * Cy};
  if (Up_ == TUpAxis::Y) return {Turned};
  // Columns Y and Z of the file: Y goes to -Z, Z to Y.
  return {{Turned[0], -Turned[2], Turned[1], Turned[3], -Turned[5], Turned[4], Turned[6], -Turned[8], Turned[7]}};
}

double TMeshView::PixelsPerUnit(QSize Size) const {
  return kFilled / 2 * std::max(1, std::min(Size.width(), Size.height())) * Scale_ / Radius_;
}

TMeshView::TScreenVertex TMeshView::ToScreen(const TTurn& Turn, const std::array<float, 3>& P, QSize Size) const {
  const double Scale = PixelsPerUnit(Size);
  const TVector V = Turn.Apply(Minus(P, Centre_));
  return {float(Size.width() / 2.0 + (V[0] + Pan_[0]) * Scale), float(Size.height() / 2.0 - (V[1] + Pan_[1]) * Scale),
          V[2]};
}

std::vector<TMeshView::TScreenVertex> TMeshView::Project(const TTurn& Turn, QSize Size) const {
  std::vector<TScreenVertex> Screen;
  Screen.reserve(Mesh_.Positions.size());
  for (const auto& P : Mesh_.Positions) Screen.push_back(ToScreen(Turn, P, Size));
  return Screen;
}

// A brightness per vertex when smooth, else per triangle.
std::vector<float> TMeshView::Lighting(const TTurn& Turn) const {
  const std::vector<TVector>& Normals = Smooth_ ? VertexNormals_ : FaceNormals_;
  std::vector<float> Light;
  Light.reserve(Normals.size());
  for (const TVector& N : Normals) Light.push_back(Brightness(Turn.Apply(N)));
  return Light;
}

unsigned TMeshView::DrawingThreads() const {
  if (Threads_ > 0) return Threads_;
  const std::size_t Wanted = Mesh_.Triangles.size() / kTrianglesPerThread + 1;
  return unsigned(std::min<std::size_t>({Wanted, std::max(1u, std::thread::hardware_concurrency()), kMostThreads}));
}

// Each triangle filled by its edge functions, stepped along rows and
// columns, into the depth buffer, on the rows of Band. Both faces are lit,
// as meshes of games are often open.
void TMeshView::DrawTriangles(const TCanvas& Canvas, TBand Band, const std::vector<TScreenVertex>& Screen,
                              const std::vector<float>& Light) const {
  const bool Textured = !Mesh_.TexCoords.empty();
  const float BandTop = float(Band.Top), BandBottom = float(Band.Bottom);
  for (std::size_t T = 0; T < Mesh_.Triangles.size(); ++T) {
    const auto& Triangle = Mesh_.Triangles[T];
    const TScreenVertex &A = Screen[Triangle[0]], &B = Screen[Triangle[1]], &C = Screen[Triangle[2]];
    // Most triangles of a large mesh lie in other bands: passed over first.
    if (std::max({A.Y, B.Y, C.Y}) < BandTop - 1 || std::min({A.Y, B.Y, C.Y}) > BandBottom + 1) continue;
    const float Area = (B.X - A.X) * (C.Y - A.Y) - (B.Y - A.Y) * (C.X - A.X);
    if (!std::isfinite(Area) || std::abs(Area) < 1e-9f) continue;
    const int Left = std::max(0, int(std::floor(std::min({A.X, B.X, C.X}))));
    const int Right = std::min(Canvas.Width - 1, int(std::ceil(std::max({A.X, B.X, C.X}))));
    const int Top = std::max(Band.Top, int(std::floor(std::min({A.Y, B.Y, C.Y}))));
    const int Bottom = std::min(Band.Bottom - 1, int(std::ceil(std::max({A.Y, B.Y, C.Y}))));
    if (Left > Right || Top > Bottom) continue;
    const float Inverse = 1 / Area;
    // W0 weighs A (the edge B-C), W1 weighs B (C-A); W2 = 1 - W0 - W1.
    const float Dx0 = -(C.Y - B.Y) * Inverse, Dx1 = -(A.Y - C.Y) * Inverse;
    const float Px = float(Left) + 0.5f;
    const float La = Smooth_ ? Light[Triangle[0]] : Light[T];
    const float Lb = Smooth_ ? Light[Triangle[1]] : La, Lc = Smooth_ ? Light[Triangle[2]] : La;
    for (int Y = Top; Y <= Bottom; ++Y) {
      QRgb* Pixels = &Canvas.Pixel(0, Y);
      float* Near = &Canvas.DepthAt(0, Y);
      // Each row's start from the edge functions themselves, not stepped
      // from the row above: the same wherever the band begins.
      const float Py = float(Y) + 0.5f;
      float W0 = ((C.X - B.X) * (Py - B.Y) - (C.Y - B.Y) * (Px - B.X)) * Inverse;
      float W1 = ((A.X - C.X) * (Py - C.Y) - (A.Y - C.Y) * (Px - C.X)) * Inverse;
      for (int X = Left; X <= Right; ++X, W0 += Dx0, W1 += Dx1) {
        const float W2 = 1 - W0 - W1;
        if (W0 < -kEdgeSlack || W1 < -kEdgeSlack || W2 < -kEdgeSlack) continue;
        const float Z = W0 * A.Z + W1 * B.Z + W2 * C.Z;
        if (Z <= Near[X]) continue;
        Near[X] = Z;
        QRgb Colour = kPlainSurface.rgb();
        if (Textured) {
          const auto &Ta = Mesh_.TexCoords[Triangle[0]], &Tb = Mesh_.TexCoords[Triangle[1]],
                     &Tc = Mesh_.TexCoords[Triangle[2]];
          const float U = W0 * Ta[0] + W1 * Tb[0] + W2 * Tc[0];
          const float V = W0 * Ta[1] + W1 * Tb[1] + W2 * Tc[1];
          const long Square =
              std::lround(std::floor(U * kCheckerSquares)) + std::lround(std::floor(V * kCheckerSquares));
          Colour = (Square & 1) ? kCheckerDark.rgb() : kCheckerLight.rgb();
        }
        Pixels[X] = Shaded(Colour, W0 * La + W1 * Lb + W2 * Lc);
      }
    }
  }
}

// A square grid on the world's floor under the mesh, about its middle,
// hidden where the mesh stands in front of it.
void TMeshView::DrawGround(const TCanvas& Canvas, const TTurn& Turn, double Ratio) const {
  const std::size_t UpAxis = Up_ == TUpAxis::Y ? 1 : 2, Across = Up_ == TUpAxis::Y ? 2 : 1;
  const double Step = RoundStep(2.5 * Radius_, kGridCells);
  const double Half = Step * kGridCells / 2;
  const double MidX = std::round(Centre_[0] / Step) * Step, MidA = std::round(Centre_[Across] / Step) * Step;
  const QSize Size(Canvas.Width, Canvas.Height);
  const auto Point = [&](double X, double A) {
    std::array<float, 3> P{};
    P[0] = float(X);
    P[Across] = float(A);
    P[UpAxis] = Min_[UpAxis];
    return ToScreen(Turn, P, Size);
  };
  const float Bias = float(Ratio / PixelsPerUnit(Size));
  const TBand Whole{0, Canvas.Height};
  for (int I = 0; I <= kGridCells; ++I) {
    const double Along = -Half + I * Step;
    DrawDepthLine(Canvas, Point(MidX + Along, MidA - Half), Point(MidX + Along, MidA + Half), kGridColour.rgb(),
                  kGridOpacity, Bias, Whole);
    DrawDepthLine(Canvas, Point(MidX - Half, MidA + Along), Point(MidX + Half, MidA + Along), kGridColour.rgb(),
                  kGridOpacity, Bias, Whole);
  }
}

// Every edge, drawn where no face stands in front of it. The bias lets an
// edge show on the faces it bounds, which are as near as it up to the
// slope of a face across a pixel or two. Each pixel is laid over once,
// however many edges cross it, and the wire fades where the edges are
// shorter than a few pixels, so a dense mesh stays shaded.
void TMeshView::DrawWire(const TCanvas& Canvas, TBand Band, const std::vector<TScreenVertex>& Screen,
                         double Ratio) const {
  const float Bias = float(2.5 * Ratio / PixelsPerUnit(QSize(Canvas.Width, Canvas.Height)));
  std::vector<bool> Marked(std::size_t(Canvas.Width) * std::size_t(std::max(Band.Bottom - Band.Top, 0)));
  const auto Mark = [&](int X, int Y) {
    Marked[std::size_t(Y - Band.Top) * std::size_t(Canvas.Width) + std::size_t(X)] = true;
  };
  for (const auto& Triangle : Mesh_.Triangles)
    for (std::size_t Edge = 0; Edge < 3; ++Edge)
      StepDepthLine(Canvas, Screen[Triangle[Edge]], Screen[Triangle[(Edge + 1) % 3]], Bias, Band, Mark);
  const float Opacity = kWireOpacity * WireDensityFade(Screen, Ratio);
  for (int Y = Band.Top; Y < Band.Bottom; ++Y)
    for (int X = 0; X < Canvas.Width; ++X)
      if (Marked[std::size_t(Y - Band.Top) * std::size_t(Canvas.Width) + std::size_t(X)]) {
        QRgb& Pixel = Canvas.Pixel(X, Y);
        Pixel = Blend(Pixel, kWireColour.rgb(), Opacity);
      }
}

// 1 where the edges are kFullWireEdge logical pixels long or longer (the
// median of a sample), less as they are shorter.
float TMeshView::WireDensityFade(const std::vector<TScreenVertex>& Screen, double Ratio) const {
  std::vector<float> Lengths;
  const std::size_t Step = std::max<std::size_t>(1, Mesh_.Triangles.size() / kWireSample);
  for (std::size_t T = 0; T < Mesh_.Triangles.size(); T += Step) {
    const TScreenVertex &A = Screen[Mesh_.Triangles[T][0]], &B = Screen[Mesh_.Triangles[T][1]];
    Lengths.push_back(std::hypot(B.X - A.X, B.Y - A.Y));
  }
  if (Lengths.empty()) return 1;
  std::nth_element(Lengths.begin(), Lengths.begin() + std::ptrdiff_t(Lengths.size() / 2), Lengths.end());
  const float Median = Lengths[Lengths.size() / 2] / float(Ratio);
  return std::clamp(Median / kFullWireEdge, kFaintestWire, 1.0f);
}

QRect TMeshView::AxesArea(QSize Size, double Ratio) {
  const int Side = int(std::lround(kAxesSize * Ratio));
  return QRect(0, Size.height() - Side, Side, Side);
}

// The file's X, Y and Z as the view turns them, in the lower left corner.
void TMeshView::DrawAxes(QImage& Picture, const TTurn& Turn, double Ratio) const {
  const QRectF Area = AxesArea(Picture.size(), Ratio);
  const QPointF Middle = Area.center();
  const double Length = Area.width() * 0.32;
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  QFont Font = Painter.font();
  Font.setPixelSize(std::max(8, int(std::lround(10 * Ratio))));
  Font.setBold(true);
  Painter.setFont(Font);
  for (std::size_t Axis = 0; Axis < 3; ++Axis) {
    TVector Direction{0, 0, 0};
    Direction[Axis] = 1;
    const TVector V = Turn.Apply(Direction);
    const QPointF End = Middle + QPointF(V[0], -V[1]) * Length;
    Painter.setPen(QPen(kAxisColours[Axis], 2 * Ratio, Qt::SolidLine, Qt::RoundCap));
    Painter.drawLine(Middle, End);
    const QPointF Label = Middle + QPointF(V[0], -V[1]) * (Length + 7 * Ratio);
    Painter.drawText(QRectF(Label - QPointF(6, 6) * Ratio, QSizeF(12, 12) * Ratio), Qt::AlignCenter,
                     QString(QChar('X' + int(Axis))));
  }
}

QImage TMeshView::Render(QSize Size, double Ratio) const {
  QImage Picture(Size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  Picture.fill(kBackground);
  if (!Message_.isEmpty()) {
    QPainter Painter(&Picture);
    QFont Font = Painter.font();
    Font.setPointSizeF(Font.pointSizeF() * Ratio);
    Painter.setFont(Font);
    Painter.setPen(QColor(235, 235, 235));
    Painter.drawText(Picture.rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, Message_);
    return Picture;
  }
  if (Mesh_.Triangles.empty()) return Picture;
  const TTurn Turn = CurrentTurn();
  std::vector<float> Depth(std::size_t(Picture.width()) * std::size_t(Picture.height()),
                           std::numeric_limits<float>::lowest());
  const TCanvas Canvas{reinterpret_cast<QRgb*>(Picture.bits()), std::size_t(Picture.bytesPerLine()) / sizeof(QRgb),
                       Picture.width(), Picture.height(), Depth.data()};
  const std::vector<TScreenVertex> Screen = Project(Turn, Picture.size());
  const std::vector<float> Light = Lighting(Turn);
  // The ground needs the whole mesh's depths, the wire the ground's pixels.
  DrawInBands(Canvas.Height, DrawingThreads(), [&](TBand Band) { DrawTriangles(Canvas, Band, Screen, Light); });
  DrawGround(Canvas, Turn, Ratio);
  if (Wire_) DrawInBands(Canvas.Height, DrawingThreads(), [&](TBand Band) { DrawWire(Canvas, Band, Screen, Ratio); });
  DrawAxes(Picture, Turn, Ratio);
  return Picture;
}

void TMeshView::paintEvent(QPaintEvent*) {
  const double Ratio = devicePixelRatioF();
  QImage Picture = Render(QSize(int(std::lround(width() * Ratio)), int(std::lround(height() * Ratio))), Ratio);
  Picture.setDevicePixelRatio(Ratio);
  QPainter Painter(this);
  Painter.drawImage(0, 0, Picture);
}

void TMeshView::mousePressEvent(QMouseEvent* Event) { DragFrom_ = Event->position().toPoint(); }

void TMeshView::mouseMoveEvent(QMouseEvent* Event) {
  const QPoint At = Event->position().toPoint();
  if (Event->buttons() & Qt::LeftButton)
    Turn(At - DragFrom_);
  else if (Event->buttons() & (Qt::MiddleButton | Qt::RightButton))
    Pan(At - DragFrom_);
  DragFrom_ = At;
}

void TMeshView::wheelEvent(QWheelEvent* Event) { Zoom(Event->angleDelta().y() / 120.0); }

void TMeshView::keyPressEvent(QKeyEvent* Event) {
  // Keys with Ctrl or Alt are the window's (Ctrl+W closes it).
  if (Event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return QWidget::keyPressEvent(Event);
  const double Key = kRadiansPerKey;
  switch (Event->key()) {
    case Qt::Key_W:
      return SetWire(!Wire_);
    case Qt::Key_R:
      return ResetView();
    case Qt::Key_F:
    case Qt::Key_Home:
      return FitToView();
    case Qt::Key_U:
      return SetUpAxis(Up_ == TUpAxis::Y ? TUpAxis::Z : TUpAxis::Y);
    case Qt::Key_Left:
      return SetTurn(Yaw_ - Key, Pitch_);
    case Qt::Key_Right:
      return SetTurn(Yaw_ + Key, Pitch_);
    case Qt::Key_Up:
      return SetTurn(Yaw_, Pitch_ - Key);
    case Qt::Key_Down:
      return SetTurn(Yaw_, Pitch_ + Key);
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      return Zoom(1);
    case Qt::Key_Minus:
      return Zoom(-1);
    default:
      QWidget::keyPressEvent(Event);
  }
}

}  // namespace meshferry
