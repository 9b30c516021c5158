// The Windows icon file that meshferry.exe is given, read back by Qt's own
// ICO reader: every size there, each picture's pixels as drawn.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>
#include <vector>

#include "app/TitlePicture.h"
#include "packaging/IconFile.h"
#include "platform/Error.h"

namespace meshferry {
namespace {

std::vector<QImage> ReadIcons(QByteArray Bytes) {
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::ReadOnly);
  QImageReader Reader(&Buffer, "ico");
  std::vector<QImage> Images;
  for (int Index = 0; Index < Reader.imageCount(); ++Index) {
    EXPECT_TRUE(Reader.jumpToImage(Index));
    Images.push_back(Reader.read().convertToFormat(QImage::Format_ARGB32));
  }
  return Images;
}

TEST(IconFileTest, EverySizeComesBackWithItsPixelsAndTransparency) {
  // Bitmaps (16 to 64, 20 and 40 not a multiple of 32 wide, which pads the
  // mask's rows) and PNG at 256.
  const int Sizes[] = {16, 20, 24, 32, 40, 48, 64, 256};
  std::vector<QImage> Drawn;
  for (const int Size : Sizes) Drawn.push_back(DrawProgramIcon(Size));
  const QByteArray Bytes = IconFileBytes(Drawn);
  ASSERT_GT(Bytes.size(), 6);
  EXPECT_EQ(Bytes.left(6), QByteArray("\0\0\1\0\x08\0", 6));

  const std::vector<QImage> Read = ReadIcons(Bytes);
  ASSERT_EQ(Read.size(), Drawn.size());
  for (std::size_t Index = 0; Index < Read.size(); ++Index) {
    SCOPED_TRACE(Sizes[Index]);
    EXPECT_EQ(Read[Index], Drawn[Index].convertToFormat(QImage::Format_ARGB32));
  }
}

TEST(IconFileTest, RefusesPicturesAnIconCannotHold) {
  const QImage Wide(32, 16, QImage::Format_ARGB32);
  const QImage Large(512, 512, QImage::Format_ARGB32);
  for (const QImage& Picture : {Wide, Large}) {
    SCOPED_TRACE(Picture.width());
    EXPECT_THROW(IconFileBytes({DrawProgramIcon(16), Picture}), Error);
  }
}

}  // namespace
}  // namespace meshferry
