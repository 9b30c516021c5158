#pragma once
// A lit view of a mesh, drawn by our own small rasteriser into an image
// (no GPU, no OpenGL: it runs on any machine and on the offscreen platform),
// at the screen's full resolution. The light moves with the camera but
// falls from above and to the left, so faces at different angles differ;
// meshes whose vertices are shared by faces meeting at small angles are
// shaded smooth, others (hard edges, vertices of their own) flat. A ground
// grid lies under the mesh, and the file's axes stand in a corner.
//
// Dragging with the left button turns it about the world's up axis, with
// the middle or right button pans it, the wheel zooms. Keys: arrows turn,
// + and - zoom, F or Home fit it to the view, U switches the up axis
// between the file's Y and Z, W lays the hidden-line wire frame over it,
// R turns it back to the start.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "convert/PreviewMesh.h"

namespace meshferry {

class TMeshView : public QWidget {
  Q_OBJECT

 public:
  explicit TMeshView(QWidget* Parent = nullptr);

  // Shows Mesh with Up as the world's up axis, fitted to the view.
  // Textured meshes carry a checker of their texture coordinates.
  void SetMesh(TShownMesh Mesh, TUpAxis Up = TUpAxis::Y);
  // Shows Text in place of a mesh (a file that cannot be read).
  void ShowMessage(const QString& Text);

  void SetWire(bool Wire);
  bool Wire() const { return Wire_; }
  void SetUpAxis(TUpAxis Up);
  TUpAxis UpAxis() const { return Up_; }
  bool Smooth() const { return Smooth_; }
  // Turns the view by a mouse drag of Delta pixels.
  void Turn(QPoint Delta);
  // Sets the turn: Yaw about the world's up axis, Pitch above the horizon
  // (radians; 0 and 0 look along the file's -Z with Y up, or along +Y with Z up).
  void SetTurn(double Yaw, double Pitch);
  // Moves the picture by Delta pixels.
  void Pan(QPointF Delta);
  // Zooms by wheel steps (positive nearer).
  void Zoom(double Steps);
  // Zoom and pan so the mesh fills the view at the present turn.
  void FitToView();
  // The start turn, fitted.
  void ResetView();

  // The picture as paintEvent draws it, Size in device pixels, Ratio the
  // device pixels per logical pixel (lines and marks keep their look).
  QImage Render(QSize Size, double Ratio = 1) const;
  // Where Render puts the axes' mark.
  static QRect AxesArea(QSize Size, double Ratio = 1);
  const QString& Message() const { return Message_; }
  std::size_t TriangleCount() const { return Mesh_.Triangles.size(); }
  // How many threads draw a picture; 0 (the default) chooses by the
  // mesh's size and the machine. The picture is the same for any number.
  void SetDrawingThreads(unsigned Threads) { Threads_ = Threads; }

 signals:
  // The up axis or the shading changed (for a caption).
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 public:
  struct TScreenVertex {
    float X, Y, Z;  // pixels, and nearness in model units
  };
  struct TCanvas;
  struct TBand;
  // The file's coordinates to the view's, both in model units: the world's
  // up axis made Y, then turned (yaw about up, then pitch).
  struct TTurn {
    std::array<float, 9> M;
    std::array<float, 3> Apply(const std::array<float, 3>& V) const;
  };

 private:
  TTurn CurrentTurn() const;
  double PixelsPerUnit(QSize Size) const;
  TScreenVertex ToScreen(const TTurn& Turn, const std::array<float, 3>& P, QSize Size) const;
  std::vector<TScreenVertex> Project(const TTurn& Turn, QSize Size) const;
  std::vector<float> Lighting(const TTurn& Turn) const;
  unsigned DrawingThreads() const;
  void DrawTriangles(const TCanvas& Canvas, TBand Band, const std::vector<TScreenVertex>& Screen,
                     const std::vector<float>& Light) const;
  void DrawGround(const TCanvas& Canvas, const TTurn& Turn, double Ratio) const;
  void DrawWire(const TCanvas& Canvas, TBand Band, const std::vector<TScreenVertex>& Screen, double Ratio) const;
  float WireDensityFade(const std::vector<TScreenVertex>& Screen, double Ratio) const;
  void DrawAxes(QImage& Picture, const TTurn& Turn, double Ratio) const;

  TShownMesh Mesh_;
  std::vector<std::array<float, 3>> FaceNormals_;    // unit, in the file's axes
  std::vector<std::array<float, 3>> VertexNormals_;  // for smooth shading only
  std::array<float, 3> Centre_{}, Min_{}, Max_{};
  float Radius_ = 1;
  bool Smooth_ = false;
  TUpAxis Up_ = TUpAxis::Y;
  QString Message_;
  bool Wire_ = false;
  double Yaw_ = 0, Pitch_ = 0, Scale_ = 1;
  std::array<double, 2> Pan_{};  // in model units, right and up on the screen
  QPoint DragFrom_;
  unsigned Threads_ = 0;
};

}  // namespace meshferry
