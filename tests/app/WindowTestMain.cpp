// One QApplication for all window tests, on the offscreen platform unless the
// caller chose another (test discovery runs without ctest's environment).

#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  // A title of the tests' own, so a caption shows whether it came from the
  // application's title.
  QApplication::setApplicationDisplayName("meshferry window test");
  return RUN_ALL_TESTS();
}
