// The shared-mime-info types that the package installs, read by Qt's MIME
// database next to the system's own, as a file manager would see them.

#include <gtest/gtest.h>

#include <QFile>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <set>
#include <string>

#include "support/TempDir.h"
#include "support/Utf16.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::AsUtf16;
using testing::TTempDir;
using testing::TXmBytes;
using testing::WriteBytes;

constexpr const char* kAsciiExport = "*3DSMAX_ASCIIEXPORT\t200\r\n*COMMENT \"box\"\r\n";

std::string TypeOfFile(const std::string& Path) {
  return QMimeDatabase().mimeTypeForFile(QString::fromStdString(Path)).name().toStdString();
}

TEST(MimeTypesTest, FilesAreKnownByNameAndContent) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    const char* Type;
  };
  const TCase Cases[] = {
      {"box.xm", TXmBytes().Header(4, 1, 0, 16, 3, 3).Bytes(), "model/x-xm-mesh"},
      {"BOX.XM", TXmBytes().Header(4, 1, 0, 24, 3, 3).Bytes(), "model/x-xm-mesh"},
      // A FastTracker module shares the extension and keeps its own type.
      {"song.xm", "Extended Module: song\x1a", "audio/x-xm"},
      {"box.ase", kAsciiExport, "model/x-ase"},
      {"BOX.ASE", kAsciiExport, "model/x-ase"},
      {"bom.ase", std::string("\xEF\xBB\xBF") + kAsciiExport, "model/x-ase"},
      // Without a name to go by, the content decides.
      {"scene", kAsciiExport, "model/x-ase"},
      {"scene-le", AsUtf16(kAsciiExport, false, true), "model/x-ase"},
      {"scene-be", AsUtf16(kAsciiExport, true, false), "model/x-ase"},
      {"scene-be-mark", AsUtf16(kAsciiExport, true, true), "model/x-ase"},
      {"mesh", TXmBytes().Header(4, 1, 0, 24, 3, 3).Bytes(), "model/x-xm-mesh"},
      // More vertices than the rule ranked above the names allows: the
      // plain rule of the stride still tells it from the module.
      {"huge.xm", TXmBytes().Header(4, 1, 0, 24, 200000, 3).Bytes(), "model/x-xm-mesh"},
      // A stride the converter cannot read leaves an .xm to the module.
      {"odd.xm", TXmBytes().Header(4, 1, 0, 20, 3, 3).Bytes(), "audio/x-xm"},
  };
  TTempDir Folder;
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    WriteBytes(Folder / Case.Name, Case.Bytes);
    EXPECT_EQ(TypeOfFile(Folder / Case.Name), Case.Type);
  }
}

TEST(MimeTypesTest, TheSceneTypeIsTextAndBothHaveTheirDescriptions) {
  const QMimeDatabase Database;
  const QMimeType Scene = Database.mimeTypeForName("model/x-ase");
  const QMimeType Mesh = Database.mimeTypeForName("model/x-xm-mesh");
  ASSERT_TRUE(Scene.isValid());
  ASSERT_TRUE(Mesh.isValid());
  EXPECT_TRUE(Scene.inherits("text/plain"));
  EXPECT_FALSE(Mesh.inherits("text/plain"));
  EXPECT_EQ(Scene.comment().toStdString(), "3ds Max ASCII scene");
  EXPECT_EQ(Mesh.comment().toStdString(), "XM mesh");
  EXPECT_EQ(Mesh.preferredSuffix().toStdString(), "xm");
  EXPECT_EQ(Scene.preferredSuffix().toStdString(), "ase");
}

// The formats that have a standard type take it from the system's shared
// MIME database; the package defines only the two that have none.
const std::set<std::string> kStandardTypes{"model/gltf+json", "model/gltf-binary", "model/obj"};

// The standard types the menu entry names are the system's, and its files
// are known by them: a file manager offers the window for glTF and OBJ.
TEST(MimeTypesTest, GltfAndObjFilesHaveTheSystemsStandardTypes) {
  const QMimeDatabase Database;
  for (const std::string& Type : kStandardTypes)
    if (!Database.mimeTypeForName(QString::fromStdString(Type)).isValid())
      GTEST_SKIP() << "this system's MIME database has no " << Type;
  TTempDir Folder;
  WriteBytes(Folder / "ship.glb", std::string("glTF\x02\0\0\0", 8));
  WriteBytes(Folder / "ship.gltf", "{\"asset\": {\"version\": \"2.0\"}}\n");
  WriteBytes(Folder / "ship.obj", "o ship\nv 0 0 0\n");
  EXPECT_EQ(TypeOfFile(Folder / "ship.glb"), "model/gltf-binary");
  EXPECT_EQ(TypeOfFile(Folder / "ship.gltf"), "model/gltf+json");
  EXPECT_EQ(TypeOfFile(Folder / "ship.obj"), "model/obj");
}

QString SourceText(const char* RelativePath) {
  QFile File(QString(MESHFERRY_SOURCE_DIR) + "/" + RelativePath);
  EXPECT_TRUE(File.open(QIODevice::ReadOnly)) << RelativePath;
  return QString::fromUtf8(File.readAll());
}

// What the pattern's group matches, everywhere in Text, sorted.
std::set<std::string> Captures(const QString& Text, const char* Pattern) {
  std::set<std::string> Found;
  for (const auto& Match :
       QRegularExpression(Pattern, QRegularExpression::MultilineOption).globalMatch(Text))
    Found.insert(Match.captured(1).toStdString());
  return Found;
}

// "Open With" offers the window for a type only when the menu entry names
// it, and the name must be one the package defines or a standard one.
TEST(MimeTypesTest, TheMenuEntryOpensExactlyTheTypesThePackageDefinesWithTheirFiles) {
  const QString Entry = SourceText("packaging/meshferry.desktop");
  const std::set<std::string> Defined =
      Captures(SourceText("packaging/meshferry-mime.xml"), R"re(<mime-type type="([^"]+)")re");
  std::set<std::string> Opened;
  for (const std::string& Line : Captures(Entry, "^MimeType=(.*)$"))
    for (const QString& Type : QString::fromStdString(Line).split(';', Qt::SkipEmptyParts))
      Opened.insert(Type.toStdString());
  std::set<std::string> Known = Defined;
  Known.insert(kStandardTypes.begin(), kStandardTypes.end());
  EXPECT_EQ(Opened, Known);
  EXPECT_EQ(Defined, (std::set<std::string>{"model/x-ase", "model/x-xm-mesh"}));
  // The files a file manager hands over arrive as the paths the window takes.
  EXPECT_EQ(Captures(Entry, "^Exec=(.*)$"), std::set<std::string>{"meshferry-gui %F"});
}

}  // namespace
}  // namespace meshferry
