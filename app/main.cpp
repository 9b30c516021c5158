// Program start. By the time main runs, the static start-up code of the
// core's parts has run (the ASE reader's float reading is installed there).

#include <QApplication>

#include "app/Unit1.h"

int main(int argc, char* argv[]) {
  QApplication Application(argc, argv);
  // The application's title captions the closing message and error boxes.
  QApplication::setApplicationDisplayName(meshferry::kApplicationTitle);
  meshferry::TForm1 Form1;
  Form1.show();
  // CurrentMesh is a static of the core, released after this returns.
  return Application.exec();
}
