#pragma once
// Where the window goes on a screen.

#include <QMargins>
#include <QRect>

namespace meshferry {

// The frame (window and border) at Wanted when that fits in Available, the
// screen's area free of panels; else moved the least way into it, and made
// smaller only where it is larger than Available.
QRect FitOnScreen(const QRect& Wanted, const QRect& Available);

}  // namespace meshferry
