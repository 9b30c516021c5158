// One QApplication for all window tests, on the offscreen platform unless the
// caller chose another (test discovery runs without ctest's environment).
// The window remembers its folders and size: the tests' settings live in a
// folder of the process's own, emptied before every test, never the user's.

#include <gtest/gtest.h>

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>

namespace {

class TFreshSettings : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { QSettings().clear(); }
};

}  // namespace

int main(int argc, char* argv[]) {
  ::testing::InitGoogleTest(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  // A title of the tests' own, so a caption shows whether it came from the
  // application's title.
  QApplication::setApplicationDisplayName("meshferry window test");
  const QTemporaryDir Settings;
  if (!Settings.isValid()) return 1;
  QSettings::setDefaultFormat(QSettings::IniFormat);
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, Settings.path());
  QApplication::setOrganizationName("meshferry-tests");
  QApplication::setApplicationName("window_test");
  ::testing::UnitTest::GetInstance()->listeners().Append(new TFreshSettings);
  return RUN_ALL_TESTS();
}
