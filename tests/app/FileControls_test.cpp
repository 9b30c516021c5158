#include "app/FileControls.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

std::vector<std::string> Names(const TFileListBox& List) {
  std::vector<std::string> Names;
  for (const TBatchItem& Item : List.Items()) Names.push_back(Item.FileName);
  return Names;
}

// One side of the window: drive picker, folder tree and file list, linked. The
// root plays one drive and a folder of the test another.
class LinkedControlsTest : public ::testing::Test {
 protected:
  LinkedControlsTest() {
    for (const char* Sub : {"c", "c/sub", "d", "d/deeper"})
      std::filesystem::create_directory(Root / Sub);
    WriteBytes(Root / "c/one.xm", "x");
    WriteBytes(Root / "c/sub/two.xm", "x");
    WriteBytes(Root / "d/three.xm", "x");
    WriteBytes(Root / "d/deeper/four.xm", "x");
    Drives = new TDriveComboBox({TDrive{"/", "", ""}, TDrive{Root / "d", "", ""}}, &Window);
    Tree->SetFileList(List);
    Drives->SetDirList(Tree);
    Tree->SetDirectory(Root / "c");
  }

  // Opens an entry as a user does: make it current, press Enter.
  void Open(const std::string& Folder) {
    const auto Found =
        Tree->findItems(QString::fromStdString(std::filesystem::path(Folder).filename().string()),
                        Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(Found.isEmpty()) << Folder;
    Tree->setCurrentItem(Found.front());
    QTest::keyClick(Tree, Qt::Key_Return);
  }

  void ExpectShown(const std::string& Folder, const std::vector<std::string>& Files) {
    EXPECT_EQ(Tree->Directory(), Folder);
    EXPECT_EQ(List->Directory(), Folder);
    EXPECT_EQ(Names(*List), Files);
  }

  TTempDir Root;
  QWidget Window;
  TFileListBox* List = new TFileListBox("*.xm", QAbstractItemView::ExtendedSelection, &Window);
  TDirectoryListBox* Tree = new TDirectoryListBox(&Window);
  TDriveComboBox* Drives = nullptr;
};

TEST_F(LinkedControlsTest, TreeShowsPathFromRootAndSubfolders) {
  // The entries in order, each with its depth: the path, then the subfolders.
  std::vector<std::pair<std::string, int>> Entries;
  for (QTreeWidgetItemIterator It(Tree); *It; ++It) {
    int Depth = 0;
    for (QTreeWidgetItem* Up = (*It)->parent(); Up; Up = Up->parent()) ++Depth;
    Entries.emplace_back((*It)->text(0).toStdString(), Depth);
  }
  std::vector<std::pair<std::string, int>> Expected{{"/", 0}};
  const std::filesystem::path Folder = Root / "c";
  int Depth = 0;
  for (const auto& Part : Folder.relative_path()) Expected.emplace_back(Part.string(), ++Depth);
  Expected.emplace_back("sub", Depth + 1);
  EXPECT_EQ(Entries, Expected);
  EXPECT_EQ(Tree->currentItem()->text(0), "c") << "the current folder is the highlighted entry";
}

TEST_F(LinkedControlsTest, OpeningAndChoosingDrivesMoveTheLinkedControls) {
  ExpectShown(Root / "c", {"one.xm"});
  EXPECT_EQ(Drives->currentIndex(), 0);

  Open(Root / "c/sub");
  ExpectShown(Root / "c/sub", {"two.xm"});

  QTest::keyClick(Drives, Qt::Key_Down);  // the other drive, at its mount point
  EXPECT_EQ(Drives->currentIndex(), 1);
  ExpectShown(Root / "d", {"three.xm"});
  Open(Root / "d/deeper");
  ExpectShown(Root / "d/deeper", {"four.xm"});

  QTest::keyClick(Drives, Qt::Key_Up);  // each drive remembers its last folder
  ExpectShown(Root / "c/sub", {"two.xm"});
  QTest::keyClick(Drives, Qt::Key_Down);
  ExpectShown(Root / "d/deeper", {"four.xm"});

  Open(Root.Path());  // an entry of the path, above the other drive's mount point
  ExpectShown(Root.Path(), {});
  EXPECT_EQ(Drives->currentIndex(), 0) << "the picker follows the tree to its drive";
  EXPECT_EQ(Drives->LastFolder(0), Root.Path());
  EXPECT_EQ(Drives->LastFolder(1), Root / "d/deeper");
}

TEST_F(LinkedControlsTest, FolderThatVanishedLeavesControlsWhereTheyWere) {
  std::filesystem::create_directory(Root / "c/gone");
  Tree->SetDirectory(Root / "c");  // lists gone
  std::filesystem::remove(Root / "c/gone");
  QSignalSpy Failures(Tree, &TDirectoryListBox::Failed);

  Open(Root / "c/gone");

  ASSERT_EQ(Failures.count(), 1);
  EXPECT_EQ(Failures.front().front().toString().toStdString(),
            "Cannot read folder \"" + (Root / "c/gone") + "\". No such file or directory");
  ExpectShown(Root / "c", {"one.xm"});
}

}  // namespace
}  // namespace meshferry
