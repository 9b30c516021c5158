#pragma once
// Where a preview window goes: beside the main window, on its screen.

#include <QRect>
#include <QSize>

namespace meshferry {

// The frame of a preview of Wanted frame size, the Opened-th still open:
// to the right of MainFrame where it fits, else to its left; where neither
// side has the room, narrowed to the wider side when that leaves it at
// least Narrowest wide, else against the edge of the wider side, over the
// main window. Each further preview a step down and to the right of the
// one before (every eighth starts again), so they cascade instead of
// stacking. The whole frame lies in Available, made smaller where it is
// larger.
QRect PreviewFrame(const QRect& MainFrame, QSize Wanted, int Narrowest, int Opened, const QRect& Available);

}  // namespace meshferry
