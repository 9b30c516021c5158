// Writes the program's icon into an icon theme folder, one PNG for each
// size the theme is given: FOLDER/<n>x<n>/apps/meshferry.png. Run at build
// time on Qt's offscreen platform.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <iostream>

#include "app/TitlePicture.h"

int main(int argc, char* argv[]) {
  QGuiApplication Application(argc, argv);
  if (argc != 2) {
    std::cerr << "usage: meshferry-make-icons THEME-FOLDER\n";
    return 2;
  }
  const QString Theme = QString::fromLocal8Bit(argv[1]);
  for (const int Size : meshferry::kProgramIconSizes) {
    const QString Folder = QString("%1/%2x%2/apps").arg(Theme).arg(Size);
    const QString Path = Folder + "/meshferry.png";
    if (!QDir().mkpath(Folder) || !meshferry::DrawProgramIcon(Size).save(Path, "PNG")) {
      std::cerr << "meshferry-make-icons: cannot write " << Path.toStdString() << "\n";
      return 1;
    }
  }
  return 0;
}
