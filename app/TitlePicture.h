#pragma once
// The decorative title picture of the window and the widget that shows it.

#include <QImage>
#include <QWidget>

namespace meshferry {

inline constexpr int kTitlePictureWidth = 435;
inline constexpr int kTitlePictureHeight = 245;

// A wireframe mesh beside the words "XM" and "ASE" with arrows both ways, on
// a rounded panel; 435 x 245, 24-bit. Drawn here, so the picture needs no
// file and nobody else's art.
QImage DrawTitlePicture();

// The sizes of the icon that the desktop's icon theme is given.
inline constexpr int kProgramIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// Below this size the program's icon draws its wireframe simplified.
inline constexpr int kSmallestTorusIcon = 48;

// The program's icon, Size x Size: the title picture's wireframe on its
// panel, on a transparent ground; below kSmallestTorusIcon a six-segment
// ring on pixel centres in place of the torus.
QImage DrawProgramIcon(int Size);

// Shows a picture stretched to fill the widget, the colour of its
// bottom-left pixel see-through, so the window's face shows around the panel.
class TImage : public QWidget {
  Q_OBJECT

 public:
  explicit TImage(QWidget* Parent);

  const QImage& Picture() const { return Picture_; }
  void SetPicture(const QImage& Picture);

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  QImage Picture_;
  QImage Shown_;  // Picture_ with its transparent colour cleared
};

}  // namespace meshferry
