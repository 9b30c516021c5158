#include "app/PreviewPlacement.h"

#include <algorithm>

#include "app/Placement.h"

namespace meshferry {

namespace {

constexpr int kGap = 8;
constexpr int kCascadeStep = 28;
constexpr int kCascadeLength = 8;

}  // namespace

QRect PreviewFrame(const QRect& MainFrame, QSize Wanted, int Opened, const QRect& Available) {
  const QSize Size = Wanted.boundedTo(Available.size());
  int Left = MainFrame.right() + 1 + kGap;
  if (Left + Size.width() > Available.right() + 1) {
    Left = MainFrame.left() - kGap - Size.width();
    if (Left < Available.left()) Left = Available.right() + 1 - Size.width();
  }
  const int Step = kCascadeStep * (std::max(Opened, 0) % kCascadeLength);
  return FitOnScreen(QRect(QPoint(Left + Step, MainFrame.top() + Step), Size), Available);
}

}  // namespace meshferry
