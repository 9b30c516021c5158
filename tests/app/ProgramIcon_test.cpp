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

// Below the torus's sizes the light wire must not fill the panel (the old
// 16-pixel icon was one light patch): the ring's hole in the middle shows the
// dark panel, most of the panel stays dark, the wire's pixels are whole
// (drawn on pixel centres, so one-pixel lines are not smeared into half
// tones), and the vertex dots stand out white.
TEST(ProgramIconTest, SmallSizesDrawASharpRingThatLeavesThePanelDark) {
  for (const int Size : {16, 20, 22, 24, 32, 40}) {
    ASSERT_LT(Size, kSmallestTorusIcon);
    SCOPED_TRACE(Size);
    const QImage Icon = DrawProgramIcon(Size);
    const QColor Panel = QColor::fromRgba(Icon.pixel(Size / 2, Size / 2));
    EXPECT_LT(Panel.lightness(), 100);
    int Light = 0, HalfTone = 0, White = 0;
    for (int Y = 0; Y < Size; ++Y)
      for (int X = 0; X < Size; ++X) {
        const int Lightness = QColor::fromRgba(Icon.pixel(X, Y)).lightness();
        Light += Lightness > 150;
        HalfTone += Lightness > 110 && Lightness < 170;
        White += Lightness == 255;
      }
    EXPECT_GT(Light, Size * Size / 20);
    EXPECT_LT(Light, Size * Size * 2 / 5);
    EXPECT_EQ(HalfTone, 0);
    EXPECT_EQ(White, 6);
  }
}

}  // namespace
}  // namespace meshferry
