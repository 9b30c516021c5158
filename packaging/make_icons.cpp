// Writes the program's icon into an icon theme folder, one PNG for each
// size the theme is given: FOLDER/<n>x<n>/apps/meshferry.png; and, when an
// icon file is named too, the Windows icon of the sizes Windows shows. Run at
// build time on Qt's offscreen platform.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <exception>
#include <iostream>
#include <vector>

#include "app/TitlePicture.h"
#include "packaging/IconFile.h"

namespace {

// What Explorer, the taskbar and the title bar ask for at 100 to 200 percent.
constexpr int kWindowsIconSizes[] = {16, 20, 24, 32, 40, 48, 64, 256};

bool WriteTheme(const QString& Theme) {
  for (const int Size : meshferry::kProgramIconSizes) {
    const QString Folder = QString("%1/%2x%2/apps").arg(Theme).arg(Size);
    const QString Path = Folder + "/meshferry.png";
    if (!QDir().mkpath(Folder) || !meshferry::DrawProgramIcon(Size).save(Path, "PNG")) {
      std::cerr << "meshferry-make-icons: cannot write " << Path.toStdString() << "\n";
      return false;
    }
  }
  return true;
}

bool WriteIconFile(const QString& Path) {
  std::vector<QImage> Pictures;
  for (const int Size : kWindowsIconSizes) Pictures.push_back(meshferry::DrawProgramIcon(Size));
  QFile File(Path);
  const QByteArray Bytes = meshferry::IconFileBytes(Pictures);
  if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.flush()) {
    std::cerr << "meshferry-make-icons: cannot write " << Path.toStdString() << "\n";
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  QGuiApplication Application(argc, argv);
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: meshferry-make-icons THEME-FOLDER [ICON-FILE]\n";
    return 2;
  }
  try {
    if (!WriteTheme(QString::fromLocal8Bit(argv[1]))) return 1;
    if (argc == 3 && !WriteIconFile(QString::fromLocal8Bit(argv[2]))) return 1;
  } catch (const std::exception& Failure) {
    std::cerr << "meshferry-make-icons: " << Failure.what() << "\n";
    return 1;
  }
  return 0;
}
