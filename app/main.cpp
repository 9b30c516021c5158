// Program start: the application, its title, the main window, the event
// loop. The core's process-wide data (CurrentMesh) is static: it is ready
// before main runs and released after it returns, so it outlives the window.

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <iostream>

#include "app/StartArguments.h"
#include "app/TitlePicture.h"
#include "app/Unit1.h"

int main(int argc, char* argv[]) {
  // --help and --version need no display. Anything else waits for Qt,
  // which takes its own options (-platform, -style, ...) out of argv.
  const auto Early = meshferry::ParseStartArguments(argc - 1, argv + 1);
  if (Early.Kind != meshferry::TStartArguments::TKind::UsageError)
    if (const auto Status = meshferry::AnswerOnConsole(Early, std::cout, std::cerr)) return *Status;

  QApplication Application(argc, argv);
  const auto Arguments = meshferry::ParseStartArguments(argc - 1, argv + 1);
  if (const auto Status = meshferry::AnswerOnConsole(Arguments, std::cout, std::cerr))
    return *Status;

  // Where the window remembers its folders, mode and size.
  QApplication::setOrganizationName("meshferry");
  QApplication::setApplicationName("meshferry-gui");
  // The application's title captions the closing message and error boxes.
  QApplication::setApplicationDisplayName(meshferry::kApplicationTitle);
  // The installed icon when the desktop has it; drawn here otherwise.
  QIcon Drawn;
  for (const int Size : meshferry::kProgramIconSizes)
    Drawn.addPixmap(QPixmap::fromImage(meshferry::DrawProgramIcon(Size)));
  QApplication::setWindowIcon(QIcon::fromTheme("meshferry", Drawn));
  // Ties the window to the menu entry on desktops that match them by name.
  QGuiApplication::setDesktopFileName("meshferry");
  meshferry::TForm1 Form1;
  meshferry::OpenOnPaths(Form1, Arguments.Paths);
  Form1.show();
  return Application.exec();
}
