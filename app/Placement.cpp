/*
 * Shrinks a rectangle to the available size, then shifts it inside.
 */
#include "app/Placement.h"

#include <algorithm>

namespace meshferry {

QRect FitOnScreen(const QRect& Wanted, const QRect& Available) {
  const int Width = std::min(Wanted.width(), Available.width());
  const int Height = std::min(Wanted.height(), Available.height());
  // QRect's right() is the last column inside, hence + 1; capping Width first keeps clamp's bounds
  // in order.
  const int Left = std::clamp(Wanted.left(), Available.left(), Available.right() + 1 - Width);
  const int Top = std::clamp(Wanted.top(), Available.top(), Available.bottom() + 1 - Height);
  return QRect(Left, Top, Width, Height);
}

}  // namespace meshferry
