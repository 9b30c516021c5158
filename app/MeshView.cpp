#include "app/MeshView.h"

#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>

namespace meshferry {

namespace {

// The start view looks a little from above and from the side, so a flat
// mesh in any plane shows as a surface, not as a line.
constexpr double kStartYaw = 0.6;
constexpr double kStartPitch = 0.45;
constexpr double kRadiansPerPixel = 0.01;
constexpr double kZoomPerStep = 1.15;
constexpr int kCheckerSquares = 8;

const QColor kBackground(48, 52, 60);
const QColor kPlainSurface(176, 188, 206);
const QColor kCheckerLight(214, 190, 140);
const QColor kCheckerDark(150, 112, 70);
const QColor kWireColour(20, 20, 20);

template <class TVertex>
void TakeVertices(const std::vector<TVertex>& Vertices, std::size_t Count,
                  std::vector<std::array<float, 3>>& Positions) {
  Positions.reserve(Count);
  for (std::size_t I = 0; I < Count && I < Vertices.size(); ++I)
    Positions.push_back({Vertices[I].X, Vertices[I].Y, Vertices[I].Z});
}

float Cross2(float Ax, float Ay, float Bx, float By) { return Ax * By - Ay * Bx; }

QRgb Shaded(const QColor& Colour, float Light) {
  return qRgb(int(Colour.red() * Light), int(Colour.green() * Light), int(Colour.blue() * Light));
}

}  // namespace

TMeshView::TMeshView(QWidget* Parent) : QWidget(Parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(200, 200);
  ResetView();
}

void TMeshView::SetMesh(const xmmesh& Mesh) {
  Message_.clear();
  Positions_.clear();
  TexCoords_.clear();
  Triangles_.clear();
  const std::size_t Count = std::size_t(std::max(Mesh.Header.VertexCount, 0));
  if (Mesh.Header.VertexStride == kTexturedStride) {
    TakeVertices(Mesh.TexturedVertices, Count, Positions_);
    for (std::size_t I = 0; I < Positions_.size(); ++I)
      TexCoords_.push_back({Mesh.TexturedVertices[I].U, Mesh.TexturedVertices[I].V});
  } else {
    TakeVertices(Mesh.PlainVertices, Count, Positions_);
  }
  for (std::size_t I = 0; I + 2 < Mesh.Indices.size(); I += 3) {
    const std::array<std::uint32_t, 3> Triangle{Mesh.Indices[I], Mesh.Indices[I + 1],
                                                Mesh.Indices[I + 2]};
    if (std::all_of(Triangle.begin(), Triangle.end(),
                    [&](std::uint32_t V) { return V < Positions_.size(); }))
      Triangles_.push_back(Triangle);
  }
  // The view turns about the middle of the bounding box, and the box fills
  // the view at the start.
  std::array<float, 3> Min{}, Max{};
  for (std::size_t Axis = 0; Axis < 3; ++Axis) {
    Min[Axis] = std::numeric_limits<float>::max();
    Max[Axis] = std::numeric_limits<float>::lowest();
  }
  for (const auto& P : Positions_)
    for (std::size_t Axis = 0; Axis < 3; ++Axis)
      if (std::isfinite(P[Axis])) {
        Min[Axis] = std::min(Min[Axis], P[Axis]);
        Max[Axis] = std::max(Max[Axis], P[Axis]);
      }
  double Radius2 = 0;
  for (std::size_t Axis = 0; Axis < 3; ++Axis) {
    if (Min[Axis] > Max[Axis]) Min[Axis] = Max[Axis] = 0;
    Centre_[Axis] = float((double(Min[Axis]) + Max[Axis]) / 2);
    Radius2 += std::pow((double(Max[Axis]) - Min[Axis]) / 2, 2);
  }
  Radius_ = Radius2 > 0 && std::isfinite(Radius2) ? float(std::sqrt(Radius2)) : 1.0f;
  ResetView();
}

void TMeshView::ShowMessage(const QString& Text) {
  Message_ = Text;
  Positions_.clear();
  TexCoords_.clear();
  Triangles_.clear();
  update();
}

void TMeshView::SetWire(bool Wire) {
  Wire_ = Wire;
  update();
}

void TMeshView::Turn(QPoint Delta) {
  Yaw_ += Delta.x() * kRadiansPerPixel;
  Pitch_ = std::clamp(Pitch_ + Delta.y() * kRadiansPerPixel, -1.55, 1.55);
  update();
}

void TMeshView::Zoom(double Steps) {
  Scale_ = std::clamp(Scale_ * std::pow(kZoomPerStep, Steps), 0.05, 50.0);
  update();
}

void TMeshView::ResetView() {
  Yaw_ = kStartYaw;
  Pitch_ = kStartPitch;
  Scale_ = 1;
  update();
}

// Orthographic: turn about the centre (yaw about Y, then pitch about X),
// scale the bounding sphere to the smaller side, Y up on the screen.
std::vector<TMeshView::TScreenVertex> TMeshView::Project(QSize Size) const {
  const double Cy = std::cos(Yaw_), Sy = std::sin(Yaw_);
  const double Cp = std::cos(Pitch_), Sp = std::sin(Pitch_);
  const double PixelsPerUnit = 0.45 * std::min(Size.width(), Size.height()) * Scale_ / Radius_;
  std::vector<TScreenVertex> Screen;
  Screen.reserve(Positions_.size());
  for (const auto& P : Positions_) {
    const double X = double(P[0]) - Centre_[0], Y = double(P[1]) - Centre_[1],
                 Z = double(P[2]) - Centre_[2];
    const double X1 = Cy * X + Sy * Z, Z1 = -Sy * X + Cy * Z;
    const double Y2 = Cp * Y - Sp * Z1, Z2 = Sp * Y + Cp * Z1;
    Screen.push_back({float(Size.width() / 2.0 + X1 * PixelsPerUnit),
                      float(Size.height() / 2.0 - Y2 * PixelsPerUnit), float(Z2)});
  }
  return Screen;
}

// Each triangle filled by its edge functions into a depth buffer, lit from
// the viewer's side (both faces, as meshes of games are often open).
void TMeshView::DrawTriangles(QImage& Picture, const std::vector<TScreenVertex>& Screen) const {
  const int Width = Picture.width(), Height = Picture.height();
  std::vector<float> Depth(std::size_t(Width) * std::size_t(Height),
                           std::numeric_limits<float>::lowest());
  for (const auto& Triangle : Triangles_) {
    const TScreenVertex &A = Screen[Triangle[0]], &B = Screen[Triangle[1]],
                        &C = Screen[Triangle[2]];
    const float Area = Cross2(B.X - A.X, B.Y - A.Y, C.X - A.X, C.Y - A.Y);
    if (!std::isfinite(Area) || std::abs(Area) < 1e-6f) continue;
    // The light falls along the view; a face turned edge-on is darkest.
    const float Ux = B.X - A.X, Uy = B.Y - A.Y, Uz = B.Z - A.Z;
    const float Vx = C.X - A.X, Vy = C.Y - A.Y, Vz = C.Z - A.Z;
    const float Nx = Uy * Vz - Uz * Vy, Ny = Uz * Vx - Ux * Vz, Nz = Ux * Vy - Uy * Vx;
    const float Length = std::sqrt(Nx * Nx + Ny * Ny + Nz * Nz);
    const float Light = 0.3f + 0.7f * (Length > 0 ? std::abs(Nz) / Length : 0);
    const QRgb Surface = Shaded(kPlainSurface, Light);
    const QRgb CheckerLight = Shaded(kCheckerLight, Light);
    const QRgb CheckerDark = Shaded(kCheckerDark, Light);
    const int Left = std::max(0, int(std::floor(std::min({A.X, B.X, C.X}))));
    const int Right = std::min(Width - 1, int(std::ceil(std::max({A.X, B.X, C.X}))));
    const int Top = std::max(0, int(std::floor(std::min({A.Y, B.Y, C.Y}))));
    const int Bottom = std::min(Height - 1, int(std::ceil(std::max({A.Y, B.Y, C.Y}))));
    for (int Y = Top; Y <= Bottom; ++Y) {
      auto* Row = reinterpret_cast<QRgb*>(Picture.scanLine(Y));
      for (int X = Left; X <= Right; ++X) {
        const float Px = X + 0.5f, Py = Y + 0.5f;
        const float W0 = Cross2(B.X - Px, B.Y - Py, C.X - Px, C.Y - Py) / Area;
        const float W1 = Cross2(C.X - Px, C.Y - Py, A.X - Px, A.Y - Py) / Area;
        const float W2 = 1 - W0 - W1;
        if (W0 < 0 || W1 < 0 || W2 < 0) continue;
        const float Z = W0 * A.Z + W1 * B.Z + W2 * C.Z;
        float& Nearest = Depth[std::size_t(Y) * std::size_t(Width) + std::size_t(X)];
        if (Z <= Nearest) continue;
        Nearest = Z;
        QRgb Colour = Surface;
        if (!TexCoords_.empty()) {
          const auto &Ta = TexCoords_[Triangle[0]], &Tb = TexCoords_[Triangle[1]],
                     &Tc = TexCoords_[Triangle[2]];
          const float U = W0 * Ta[0] + W1 * Tb[0] + W2 * Tc[0];
          const float V = W0 * Ta[1] + W1 * Tb[1] + W2 * Tc[1];
          const long Square = std::lround(std::floor(U * kCheckerSquares)) +
                              std::lround(std::floor(V * kCheckerSquares));
          Colour = (Square & 1) ? CheckerDark : CheckerLight;
        }
        Row[X] = Colour;
      }
    }
  }
}

void TMeshView::DrawWire(QImage& Picture, const std::vector<TScreenVertex>& Screen) const {
  std::vector<QLineF> Lines;
  Lines.reserve(Triangles_.size() * 3);
  for (const auto& Triangle : Triangles_)
    for (std::size_t Edge = 0; Edge < 3; ++Edge) {
      const TScreenVertex& From = Screen[Triangle[Edge]];
      const TScreenVertex& To = Screen[Triangle[(Edge + 1) % 3]];
      Lines.emplace_back(From.X, From.Y, To.X, To.Y);
    }
  QPainter Painter(&Picture);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(QPen(kWireColour, 0));
  Painter.drawLines(Lines.data(), int(Lines.size()));
}

QImage TMeshView::Render(QSize Size) const {
  QImage Picture(Size.expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  Picture.fill(kBackground);
  if (!Message_.isEmpty()) {
    QPainter Painter(&Picture);
    Painter.setPen(QColor(235, 235, 235));
    Painter.drawText(Picture.rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap,
                     Message_);
    return Picture;
  }
  const std::vector<TScreenVertex> Screen = Project(Picture.size());
  DrawTriangles(Picture, Screen);
  if (Wire_) DrawWire(Picture, Screen);
  return Picture;
}

void TMeshView::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.drawImage(0, 0, Render(size()));
}

void TMeshView::mousePressEvent(QMouseEvent* Event) { DragFrom_ = Event->position().toPoint(); }

void TMeshView::mouseMoveEvent(QMouseEvent* Event) {
  if (!(Event->buttons() & Qt::LeftButton)) return;
  const QPoint At = Event->position().toPoint();
  Turn(At - DragFrom_);
  DragFrom_ = At;
}

void TMeshView::wheelEvent(QWheelEvent* Event) { Zoom(Event->angleDelta().y() / 120.0); }

void TMeshView::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_W:
      SetWire(!Wire_);
      break;
    case Qt::Key_R:
      ResetView();
      break;
    default:
      QWidget::keyPressEvent(Event);
  }
}

}  // namespace meshferry
