#pragma once
// A shaded view of a mesh, drawn by our own small rasteriser into an image
// (no GPU, no OpenGL: it runs on any machine and on the offscreen platform).
// Dragging with the mouse turns it, the wheel zooms, W lays the wire frame
// over it, R turns it back to the start.

#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "xm/XmMesh.h"

namespace meshferry {

class TMeshView : public QWidget {
  Q_OBJECT

 public:
  explicit TMeshView(QWidget* Parent = nullptr);

  // Shows Mesh; triangles naming a vertex the mesh does not have are left
  // out. Textured meshes carry a checker of their texture coordinates.
  void SetMesh(const xmmesh& Mesh);
  // Shows Text in place of a mesh (a file that cannot be read).
  void ShowMessage(const QString& Text);

  void SetWire(bool Wire);
  bool Wire() const { return Wire_; }
  // Turns the view by a mouse drag of Delta pixels.
  void Turn(QPoint Delta);
  // Zooms by wheel steps (positive nearer).
  void Zoom(double Steps);
  void ResetView();

  // The picture as paintEvent draws it, at Size.
  QImage Render(QSize Size) const;
  const QString& Message() const { return Message_; }
  std::size_t TriangleCount() const { return Triangles_.size(); }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  struct TScreenVertex {
    float X, Y, Z;
  };
  std::vector<TScreenVertex> Project(QSize Size) const;
  void DrawTriangles(QImage& Picture, const std::vector<TScreenVertex>& Screen) const;
  void DrawWire(QImage& Picture, const std::vector<TScreenVertex>& Screen) const;

  std::vector<std::array<float, 3>> Positions_;
  std::vector<std::array<float, 2>> TexCoords_;  // empty for plain meshes
  std::vector<std::array<std::uint32_t, 3>> Triangles_;
  std::array<float, 3> Centre_{};
  float Radius_ = 1;
  QString Message_;
  bool Wire_ = false;
  double Yaw_ = 0, Pitch_ = 0, Scale_ = 1;
  QPoint DragFrom_;
};

}  // namespace meshferry
