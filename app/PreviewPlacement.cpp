/*
 * Picks a side of the main window, then a width, then a cascade offset; FitOnScreen pulls the
 * result back into the screen.
 */
#include "app/PreviewPlacement.h"

#include <algorithm>

#include "app/Placement.h"

namespace meshferry {

namespace {

constexpr int kGap = 8;
constexpr int kCascadeStep = 28;
constexpr int kCascadeLength = 8;

}  // namespace

QRect PreviewFrame(const QRect& MainFrame, QSize Wanted, int Narrowest, int Opened, const QRect& Available) {
  QSize Size = Wanted.boundedTo(Available.size());
  const int RightRoom = Available.right() - MainFrame.right() - kGap;
  const int LeftRoom = MainFrame.left() - kGap - Available.left();
  // When neither side fits, the roomier one wins, and a tie goes right.
  const bool Right = Size.width() <= RightRoom || (Size.width() > LeftRoom && RightRoom >= LeftRoom);
  const int Room = Right ? RightRoom : LeftRoom;
  if (Size.width() > Room && Room >= Narrowest) Size.setWidth(Room);
  int Left = Right ? MainFrame.right() + 1 + kGap : MainFrame.left() - kGap - Size.width();
  if (Size.width() > Room) Left = Right ? Available.right() + 1 - Size.width() : Available.left();
  // With Opened 9 the step is 28 * (9 % 8) = 28 pixels.
  const int Step = kCascadeStep * (std::max(Opened, 0) % kCascadeLength);
  // Against the right edge the clamp undoes the sideways step.
  return FitOnScreen(QRect(QPoint(Left + Step, MainFrame.top() + Step), Size), Available);
}

}  // namespace meshferry
