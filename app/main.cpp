// Program start: the application, its title, the main window, the event
// loop. The core's process-wide data (CurrentMesh) is static: it is ready
// before main runs and released after it returns, so it outlives the window.

#include <QApplication>

#include "app/Unit1.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  // The application's title captions the closing message and error boxes.
  QApplication::setApplicationDisplayName(meshferry::kApplicationTitle);
  meshferry::TForm1 Form1;
  Form1.show();
  return Application.exec();
}
