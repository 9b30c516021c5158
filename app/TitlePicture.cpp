#include "app/TitlePicture.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QVector3D>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace meshferry {

namespace {

const QColor kSeeThrough(255, 255, 255);
const QColor kPanelTop(22, 44, 84);
const QColor kPanelBottom(12, 96, 118);
const QColor kWire(150, 230, 255);
const QColor kLettering(255, 255, 255);
const QColor kArrow(255, 196, 64);

// A torus of Rings x Sides quads, tilted towards the viewer and projected
// straight onto the picture plane around Centre.
std::vector<std::vector<QPointF>> TorusGrid(QPointF Centre, double Scale, int Rings, int Sides) {
  constexpr double Tilt = 1.05, Turn = 0.45, Major = 1.0, Minor = 0.42;
  std::vector<std::vector<QPointF>> Grid(static_cast<std::size_t>(Rings));
  for (int R = 0; R < Rings; ++R) {
    const double U = 2 * std::numbers::pi * R / Rings;
    for (int S = 0; S < Sides; ++S) {
      const double V = 2 * std::numbers::pi * S / Sides;
      const double X = (Major + Minor * std::cos(V)) * std::cos(U);
      const double Y = (Major + Minor * std::cos(V)) * std::sin(U);
      const double Z = Minor * std::sin(V);
      const double Y1 = Y * std::cos(Tilt) - Z * std::sin(Tilt);
      const double X1 = X * std::cos(Turn) - Y1 * std::sin(Turn);
      const double Y2 = X * std::sin(Turn) + Y1 * std::cos(Turn);
      Grid[static_cast<std::size_t>(R)].push_back(Centre + QPointF(X1, Y2) * Scale);
    }
  }
  return Grid;
}

// Smooth edges only on a picture with real transparency: on the title
// picture a blended rim would keep a trace of the see-through colour.
void DrawPanel(QPainter& Painter, const QRectF& Area, double Radius, bool SmoothEdges) {
  QLinearGradient Fill(Area.topLeft(), Area.bottomRight());
  Fill.setColorAt(0, kPanelTop);
  Fill.setColorAt(1, kPanelBottom);
  Painter.setRenderHint(QPainter::Antialiasing, SmoothEdges);
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(Fill);
  Painter.drawRoundedRect(Area, Radius, Radius);
  Painter.setRenderHint(QPainter::Antialiasing, true);
}

// Line widths and dots are for a torus of Scale 74; smaller ones get thinner
// lines, down to a pixel.
void DrawWireframe(QPainter& Painter, QPointF Centre, double Scale) {
  const double Thickness = std::max(Scale / 74, 0.45);
  constexpr int Rings = 12, Sides = 7;
  const auto Grid = TorusGrid(Centre, Scale, Rings, Sides);
  const auto At = [&](int R, int S) -> const QPointF& {
    return Grid[static_cast<std::size_t>(R % Rings)][static_cast<std::size_t>(S % Sides)];
  };
  // Each quad drawn as two triangles, as a mesh file stores it.
  Painter.setPen(QPen(kWire, 1.6 * Thickness));
  for (int R = 0; R < Rings; ++R)
    for (int S = 0; S < Sides; ++S) {
      Painter.drawLine(At(R, S), At(R + 1, S));
      Painter.drawLine(At(R, S), At(R, S + 1));
      Painter.drawLine(At(R, S), At(R + 1, S + 1));
    }
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(kLettering);
  for (const auto& Ring : Grid)
    for (const QPointF& P : Ring) Painter.drawEllipse(P, 2.4 * Thickness, 2.4 * Thickness);
}

// A double-headed arrow from Left to Right, Height thick at the heads.
void DrawTwoWayArrow(QPainter& Painter, QPointF Left, QPointF Right, double Height) {
  const double Head = Height * 1.1, Shaft = Height * 0.34;
  QPainterPath Arrow;
  Arrow.moveTo(Left);
  Arrow.lineTo(Left + QPointF(Head, -Height / 2));
  Arrow.lineTo(Left + QPointF(Head, -Shaft / 2));
  Arrow.lineTo(Right + QPointF(-Head, -Shaft / 2));
  Arrow.lineTo(Right + QPointF(-Head, -Height / 2));
  Arrow.lineTo(Right);
  Arrow.lineTo(Right + QPointF(-Head, Height / 2));
  Arrow.lineTo(Right + QPointF(-Head, Shaft / 2));
  Arrow.lineTo(Left + QPointF(Head, Shaft / 2));
  Arrow.lineTo(Left + QPointF(Head, Height / 2));
  Arrow.closeSubpath();
  Painter.setPen(Qt::NoPen);
  Painter.setBrush(kArrow);
  Painter.drawPath(Arrow);
}

void DrawWord(QPainter& Painter, const QRectF& Box, const QString& Word, int PixelSize) {
  QFont Font("DejaVu Sans");
  Font.setStyleHint(QFont::SansSerif);
  Font.setBold(true);
  Font.setPixelSize(PixelSize);
  Painter.setFont(Font);
  Painter.setPen(kLettering);
  Painter.drawText(Box, Qt::AlignCenter, Word);
}

// Centre + Offset moved to the centre of a pixel, the same distance from
// Centre on both sides, so that a shape stays symmetric.
double OnPixelCentre(double Centre, double Offset) {
  const double Distance = std::floor(Centre + std::abs(Offset)) + 0.5 - Centre;
  return Centre + std::copysign(Distance, Offset);
}

// The point of an ellipse at Step of Steps round it, on a pixel's centre, so
// that one-pixel lines between such points stay sharp.
QPointF OnPixel(QPointF Centre, double HalfWidth, double HalfHeight, int Step, int Steps) {
  const double U = 2 * std::numbers::pi * Step / Steps;
  return QPointF(OnPixelCentre(Centre.x(), HalfWidth * std::cos(U)),
                 OnPixelCentre(Centre.y(), HalfHeight * std::sin(U)));
}

// The wireframe for icons too small for the torus's 84 quads, which melt
// into one light patch there: the same tilted ring as six segments, an outer
// and an inner edge joined by spokes, one pixel wide on pixel centres, with
// the vertex dots as single pixels.
void DrawSmallWireframe(QPainter& Painter, int Size) {
  constexpr int Segments = 6;
  const QPointF Centre(Size / 2.0, Size / 2.0);
  QPolygonF Outer, Inner;
  for (int Step = 0; Step < Segments; ++Step) {
    Outer << OnPixel(Centre, Size * 0.42, Size * 0.30, Step, Segments);
    Inner << OnPixel(Centre, Size * 0.20, Size * 0.11, Step, Segments);
  }
  Painter.setRenderHint(QPainter::Antialiasing, false);
  Painter.setPen(QPen(kWire, 1));
  Painter.setBrush(Qt::NoBrush);
  Painter.drawPolygon(Outer);
  Painter.drawPolygon(Inner);
  for (int Step = 0; Step < Segments; ++Step) Painter.drawLine(Outer[Step], Inner[Step]);
  for (const QPointF& Vertex : Outer)
    Painter.fillRect(QRectF(Vertex.x() - 0.5, Vertex.y() - 0.5, 1, 1), kLettering);
  Painter.setRenderHint(QPainter::Antialiasing, true);
}

}  // namespace

QImage DrawTitlePicture() {
  QImage Picture(kTitlePictureWidth, kTitlePictureHeight, QImage::Format_RGB888);
  Picture.fill(kSeeThrough);
  QPainter Painter(&Picture);
  DrawPanel(Painter, QRectF(6, 6, kTitlePictureWidth - 12, kTitlePictureHeight - 12), 26, false);
  DrawWireframe(Painter, QPointF(118, 124), 74);
  DrawWord(Painter, QRectF(232, 22, 186, 80), "XM", 66);
  DrawTwoWayArrow(Painter, QPointF(250, 124), QPointF(402, 124), 30);
  DrawWord(Painter, QRectF(232, 146, 186, 80), "ASE", 66);
  return Picture;
}

QImage DrawProgramIcon(int Size) {
  QImage Icon(Size, Size, QImage::Format_ARGB32_Premultiplied);
  Icon.fill(Qt::transparent);
  QPainter Painter(&Icon);
  if (Size < kSmallestTorusIcon) {
    // The panel fills the square; its corners are round enough to leave the
    // corner pixels clear.
    const double Radius = std::floor(Size / 5.0) + 1;
    DrawPanel(Painter, QRectF(0, 0, Size, Size), Radius, true);
    DrawSmallWireframe(Painter, Size);
    return Icon;
  }
  const double Margin = Size / 16.0;
  DrawPanel(Painter, QRectF(Margin, Margin, Size - 2 * Margin, Size - 2 * Margin), Size / 6.0,
            true);
  DrawWireframe(Painter, QPointF(Size / 2.0, Size / 2.0), Size * 0.29);
  return Icon;
}

TImage::TImage(QWidget* Parent) : QWidget(Parent) {}

void TImage::SetPicture(const QImage& Picture) {
  Picture_ = Picture;
  Shown_ = Picture.convertToFormat(QImage::Format_ARGB32);
  if (!Shown_.isNull()) {
    const QRgb Transparent = Shown_.pixel(0, Shown_.height() - 1);
    for (int Y = 0; Y < Shown_.height(); ++Y) {
      auto* Line = reinterpret_cast<QRgb*>(Shown_.scanLine(Y));
      for (int X = 0; X < Shown_.width(); ++X)
        if (Line[X] == Transparent) Line[X] = qRgba(0, 0, 0, 0);
    }
  }
  update();
}

void TImage::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.setRenderHint(QPainter::SmoothPixmapTransform);
  Painter.drawImage(rect(), Shown_);
}

}  // namespace meshferry
