#include "packaging/IconFile.h"

#include <QBuffer>
#include <QRgb>
#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace meshferry {

namespace {

constexpr int kPngSize = 256;
constexpr int kDirectorySize = 6, kEntrySize = 16, kBitmapHeaderSize = 40;

void AppendLittle16(QByteArray& Bytes, std::uint32_t Value) {
  Bytes.append(static_cast<char>(Value & 0xff));
  Bytes.append(static_cast<char>((Value >> 8) & 0xff));
}

void AppendLittle32(QByteArray& Bytes, std::uint32_t Value) {
  AppendLittle16(Bytes, Value & 0xffff);
  AppendLittle16(Bytes, Value >> 16);
}

QByteArray PngBytes(const QImage& Picture) {
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  if (!Picture.save(&Buffer, "PNG")) throw Error("Cannot encode the 256-pixel icon as PNG");
  return Bytes;
}

// A device-independent bitmap as icons hold it: the header gives twice the
// height, for the colours and the mask below them; rows run bottom up, the
// colours as blue, green, red, alpha, the mask one bit a pixel (set where
// the picture is clear) in rows of whole 32-bit words.
QByteArray BitmapBytes(const QImage& Picture) {
  const QImage Straight = Picture.convertToFormat(QImage::Format_ARGB32);
  const int Size = Straight.width();
  const int MaskRow = (Size + 31) / 32 * 4;
  QByteArray Bytes;
  AppendLittle32(Bytes, kBitmapHeaderSize);
  AppendLittle32(Bytes, static_cast<std::uint32_t>(Size));
  AppendLittle32(Bytes, static_cast<std::uint32_t>(2 * Size));
  AppendLittle16(Bytes, 1);   // planes
  AppendLittle16(Bytes, 32);  // bits a pixel
  AppendLittle32(Bytes, 0);   // no compression
  AppendLittle32(Bytes, static_cast<std::uint32_t>(Size * Size * 4 + Size * MaskRow));
  for (int Unused = 0; Unused < 4; ++Unused) AppendLittle32(Bytes, 0);
  for (int Y = Size - 1; Y >= 0; --Y)
    for (int X = 0; X < Size; ++X) {
      const QRgb Pixel = Straight.pixel(X, Y);
      Bytes.append(static_cast<char>(qBlue(Pixel)));
      Bytes.append(static_cast<char>(qGreen(Pixel)));
      Bytes.append(static_cast<char>(qRed(Pixel)));
      Bytes.append(static_cast<char>(qAlpha(Pixel)));
    }
  for (int Y = Size - 1; Y >= 0; --Y) {
    QByteArray Row(MaskRow, '\0');
    for (int X = 0; X < Size; ++X)
      if (qAlpha(Straight.pixel(X, Y)) == 0) Row[X / 8] = static_cast<char>(Row[X / 8] | (0x80 >> (X % 8)));
    Bytes.append(Row);
  }
  return Bytes;
}

QByteArray EntryImage(const QImage& Picture) {
  if (Picture.width() != Picture.height() || Picture.width() < 1 || Picture.width() > kPngSize)
    throw Error("An icon picture must be square and at most 256 pixels, not " +
                std::to_string(Picture.width()) + " x " + std::to_string(Picture.height()));
  return Picture.width() == kPngSize ? PngBytes(Picture) : BitmapBytes(Picture);
}

}  // namespace

QByteArray IconFileBytes(const std::vector<QImage>& Pictures) {
  std::vector<QByteArray> Images;
  for (const QImage& Picture : Pictures) Images.push_back(EntryImage(Picture));
  QByteArray Bytes;
  AppendLittle16(Bytes, 0);  // reserved
  AppendLittle16(Bytes, 1);  // an icon, not a cursor
  AppendLittle16(Bytes, static_cast<std::uint32_t>(Images.size()));
  auto Offset = static_cast<std::uint32_t>(kDirectorySize + kEntrySize * Images.size());
  for (std::size_t Index = 0; Index < Images.size(); ++Index) {
    const int Size = Pictures[Index].width();
    // A size of 256 is written as 0, the byte's one value past 255.
    Bytes.append(static_cast<char>(Size % kPngSize));
    Bytes.append(static_cast<char>(Size % kPngSize));
    Bytes.append('\0');         // no palette
    Bytes.append('\0');         // reserved
    AppendLittle16(Bytes, 1);   // planes
    AppendLittle16(Bytes, 32);  // bits a pixel
    AppendLittle32(Bytes, static_cast<std::uint32_t>(Images[Index].size()));
    AppendLittle32(Bytes, Offset);
    Offset += static_cast<std::uint32_t>(Images[Index].size());
  }
  for (const QByteArray& Image : Images) Bytes.append(Image);
  return Bytes;
}

}  // namespace meshferry
