#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include "app/TitlePicture.h"

namespace meshferry {
namespace {

// At every size the theme gets: a square, see-through around the rounded
// panel, the panel itself opaque, and the light wireframe drawn on it.
TEST(ProgramIconTest, EverySizeIsTheWireframeOnAnOpaquePanelWithClearCorners) {
  for (const int Size : kProgramIconSizes) {
    SCOPED_TRACE(Size);
    const QImage Icon = DrawProgramIcon(Size);
    ASSERT_EQ(Icon.size(), QSize(Size, Size));
    ASSERT_TRUE(Icon.hasAlphaChannel());
    const int Last = Size - 1;
    for (const QPoint Corner : {QPoint(0, 0), QPoint(Last, 0), QPoint(0, Last), QPoint(Last, Last)})
      EXPECT_EQ(qAlpha(Icon.pixel(Corner)), 0) << Corner.x() << "," << Corner.y();
    // Inside the margin, between the panel's edge and the torus.
    EXPECT_EQ(qAlpha(Icon.pixel(Size / 2, Size / 8)), 255);
    int Wire = 0;
    for (int Y = 0; Y < Size; ++Y)
      for (int X = 0; X < Size; ++X)
        if (QColor::fromRgba(Icon.pixel(X, Y)).lightness() > 150) ++Wire;
    EXPECT_GT(Wire, Size * Size / 50);
  }
}

}  // namespace
}  // namespace meshferry
