/*
 * Drives the linked drive picker, folder tree and file list against real folders in a temporary
 * directory. The fixture builds the folders, links the three controls and shows "c"; the tests
 * then move them by key presses or direct calls and check that tree and list agree on the folder.
 * They also change the disk behind the controls' back, to pin down what is kept, what is dropped
 * and how a failure is told.
 */
#include "app/FileControls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "app/FolderListing.h"
#include "platform/Error.h"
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
    // The second drive lies inside the first, so a path under "d" belongs to both; the tests
    // expect the picker to choose the deeper mount point.
    Drives = new TDriveComboBox({TDrive{"/", "", ""}, TDrive{Root / "d", "", ""}}, &Window);
    Tree->SetFileList(List);
    Drives->SetDirList(Tree);
    // Comes after the linking, so that the list and the picker follow this first move too.
    Tree->SetDirectory(Root / "c");
  }

  // Opens an entry as a user does: make it current, press Enter.
  void Open(const std::string& Folder) {
    // Entries are found by their last name alone and the first match is taken, so a test's folder
    // name must not also occur earlier in the tree.
    const auto Found =
        Tree->findItems(QString::fromStdString(std::filesystem::path(Folder).filename().string()),
                        Qt::MatchExactly | Qt::MatchRecursive);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_FALSE(Found.isEmpty()) << Folder;
    Tree->setCurrentItem(Found.front());
    QTest::keyClick(Tree, Qt::Key_Return);
  }

  // Files must be in the list's own order, since the names are compared as a sequence.
  void ExpectShown(const std::string& Folder, const std::vector<std::string>& Files) {
    EXPECT_EQ(Tree->Directory(), Folder);
    EXPECT_EQ(List->Directory(), Folder);
    EXPECT_EQ(Names(*List), Files);
  }

  // Declared before the window, so the widgets are destroyed before the folders they show are
  // removed. The window in turn precedes the controls, which it owns as their parent.
  TTempDir Root;
  QWidget Window;
  TFileListBox* List = new TFileListBox("*.xm", QAbstractItemView::ExtendedSelection, &Window);
  TDirectoryListBox* Tree = new TDirectoryListBox(&Window);
  TDriveComboBox* Drives = nullptr;
};

TEST_F(LinkedControlsTest, TreeShowsPathFromRootAndSubfolders) {
  // The entries in order, each with its depth: the path, then the subfolders.
  std::vector<std::pair<std::string, int>> Entries;
  // The iterator visits a parent before its children, so a path reads downwards.
  for (QTreeWidgetItemIterator It(Tree); *It; ++It) {
    int Depth = 0;
    for (QTreeWidgetItem* Up = (*It)->parent(); Up; Up = Up->parent()) ++Depth;
    Entries.emplace_back((*It)->text(0).toStdString(), Depth);
  }
  std::vector<std::pair<std::string, int>> Expected{{"/", 0}};
  const std::filesystem::path Folder = Root / "c";
  int Depth = 0;
  // With the root at /tmp/t this gives "/" 0, "tmp" 1, "t" 2 and "c" 3, then "sub" at 4. The
  // sibling "d" is not expected, since only the current folder's subfolders are listed.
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

  // This folder holds only subfolders, hence the empty list. Lying outside "d", it replaces the
  // folder remembered for "/" and leaves the other drive's alone.
  Open(Root.Path());  // an entry of the path, above the other drive's mount point
  ExpectShown(Root.Path(), {});
  EXPECT_EQ(Drives->currentIndex(), 0) << "the picker follows the tree to its drive";
  EXPECT_EQ(Drives->LastFolder(0), Root.Path());
  EXPECT_EQ(Drives->LastFolder(1), Root / "d/deeper");
}

TEST_F(LinkedControlsTest, FolderThatVanishedLeavesControlsWhereTheyWere) {
  std::filesystem::create_directory(Root / "c/gone");
  Tree->SetDirectory(Root / "c");  // lists gone
  // The tree still has its entry, so opening it meets a folder that is no longer there.
  std::filesystem::remove(Root / "c/gone");
  QSignalSpy Failures(Tree, &TDirectoryListBox::Failed);

  Open(Root / "c/gone");

  // A failure after a user's key press arrives as a signal; ShowDirectory and Relist, called by
  // code, throw instead.
  ASSERT_EQ(Failures.count(), 1);
  EXPECT_EQ(Failures.front().front().toString().toStdString(),
            "Cannot read folder \"" + (Root / "c/gone") + "\". No such file or directory");
  ExpectShown(Root / "c", {"one.xm"});
}

TEST_F(LinkedControlsTest, FolderThatCannotBeReadIsShownWithItsPathAndNothingElse) {
  const std::string Gone = Root / "c/sub/gone";
  List->selectAll();

  try {
    // Unlike opening an entry, this moves the controls to the unreadable folder even though it
    // throws.
    Tree->ShowDirectory(Gone);
    ADD_FAILURE() << "no failure";
  } catch (const std::exception& Failure) {
    EXPECT_EQ(std::string(Failure.what()),
              "Cannot read folder \"" + Gone + "\". No such file or directory");
  }

  ExpectShown(Gone, {});
  std::vector<std::string> Shown;
  // Following first children from the root walks the whole path, since each folder on it is the
  // sole child of the one above. A listed subfolder would make the walk longer than the path.
  for (QTreeWidgetItem* Entry = Tree->topLevelItem(0); Entry;
       Entry = Entry->childCount() ? Entry->child(0) : nullptr)
    Shown.push_back(Entry->text(0).toStdString());
  EXPECT_EQ(Shown.back(), "gone");
  EXPECT_EQ(Shown.size(), PathFromRoot(Gone).size()) << "the path and no subfolders";
}

TEST_F(LinkedControlsTest, RelistFollowsTheDiskKeepsSelectionAndTellsAFailureOnce) {
  WriteBytes(Root / "c/zero.xm", "x");
  Tree->Relist();
  ASSERT_EQ(Names(*List), (std::vector<std::string>{"one.xm", "zero.xm"}));
  List->item(1)->setSelected(true);
  WriteBytes(Root / "c/new.xm", "x");
  std::filesystem::remove(Root / "c/one.xm");
  std::filesystem::create_directory(Root / "c/more");

  Tree->Relist();

  ExpectShown(Root / "c", {"new.xm", "zero.xm"});
  // new.xm takes the row that one.xm had and must not come up selected.
  EXPECT_FALSE(List->Items()[0].Selected);
  EXPECT_TRUE(List->Items()[1].Selected) << "a kept name keeps its selection";
  EXPECT_EQ(Tree->currentItem()->childCount(), 2) << "more and sub";

  // A folder gone is told once and leaves the tree for the nearest folder
  // above it that is still there.
  std::filesystem::rename(Root / "c", Root / "moved");
  // "c" now exists only as "moved", so the nearest folder left is the root of the test.
  EXPECT_THROW(Tree->Relist(), Error);
  ExpectShown(Root.Path(), {});
  EXPECT_TRUE(Tree->findItems("c", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
  EXPECT_FALSE(Tree->findItems("moved", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
  EXPECT_NO_THROW(Tree->Relist());
  EXPECT_EQ(List->EmptyText(), "No *.xm files in this folder") << "the empty list says why";

  std::filesystem::rename(Root / "moved", Root / "c");
  // The tree stays at the root of the test and merely lists "c" again; it does not go back into
  // it.
  Tree->Relist();
  EXPECT_FALSE(Tree->findItems("c", Qt::MatchExactly | Qt::MatchRecursive).isEmpty());
}

TEST_F(LinkedControlsTest, NewDrivesKeepTheFoldersShownOnTheDrivesKept) {
  Tree->SetDirectory(Root / "d/deeper");
  ASSERT_EQ(Drives->currentIndex(), 1);

  // "d" moves from index 1 to 2, so its remembered folder must go with the drive and not with the
  // position. "c" is new and starts at its own mount point, although "/" had been showing that
  // same folder.
  Drives->SetDrives({TDrive{"/", "", ""}, TDrive{Root / "c", "", ""}, TDrive{Root / "d", "", ""}});

  ASSERT_EQ(Drives->count(), 3);
  EXPECT_EQ(Drives->itemText(1).toStdString(), Root / "c");
  EXPECT_EQ(Drives->LastFolder(1), Root / "c");
  EXPECT_EQ(Drives->LastFolder(2), Root / "d/deeper");
  EXPECT_EQ(Drives->currentIndex(), 2) << "still the drive the tree shows";

  Drives->SetDrives({TDrive{"/", "", ""}});  // the volumes unmounted
  EXPECT_EQ(Drives->count(), 1);
  // With "d" gone, "/" is the one drive left that contains the folder shown.
  EXPECT_EQ(Drives->currentIndex(), 0);
  EXPECT_EQ(Tree->Directory(), Root / "d/deeper") << "the tree stays where it is";
}

TEST_F(LinkedControlsTest, CutOffNamesShowWholeAsTooltipsOthersShowNone) {
  const std::string Long(80, 'x');
  WriteBytes(Root / ("c/" + Long + ".xm"), "x");
  // Narrow enough to cut off the 80-character name while "one.xm" still fits.
  List->setGeometry(0, 0, 120, 100);
  Window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  Tree->Relist();
  ASSERT_EQ(Names(*List), (std::vector<std::string>{"one.xm", Long + ".xm"}));

  // Sends the help event straight to the viewport, so no test has to hover and wait for the
  // tooltip delay.
  const auto TooltipOf = [&](int Row) {
    const QPoint At = List->visualItemRect(List->item(Row)).center();
    QHelpEvent Event(QEvent::ToolTip, At, List->viewport()->mapToGlobal(At));
    QApplication::sendEvent(List->viewport(), &Event);
    return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
  };
  // The short name goes first: the tooltip is shared by the whole application, and one still
  // showing from the long name would be read as this row's.
  EXPECT_EQ(TooltipOf(0), "");
  EXPECT_EQ(TooltipOf(1), Long + ".xm");
  QToolTip::hideText();
}

TEST_F(LinkedControlsTest, FocusedTreeRowIsFramed) {
  Tree->setGeometry(0, 0, 160, 160);
  Window.show();
  // A widget has keyboard focus only in the active window, and the frame colour is looked up in
  // the active palette group.
  QApplication::setActiveWindow(&Window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
  Tree->setFocus();
  ASSERT_TRUE(Tree->hasFocus());

  // The current row (the folder shown) is selected; its frame is drawn in
  // the selected text's colour down the row's left edge.
  const QRect Row = Tree->visualItemRect(Tree->currentItem());
  const QImage Picture = Tree->viewport()->grab().toImage();
  const QColor Frame = Tree->palette().color(QPalette::Active, QPalette::HighlightedText);
  int Framed = 0;
  for (int Y = Row.top(); Y <= Row.bottom(); ++Y)
    Framed += Picture.pixelColor(Row.left(), Y) == Frame;
  // A third of the edge is enough, so the frame need not be a solid line: a row 18 pixels high
  // needs 6 matching ones.
  EXPECT_GE(Framed, Row.height() / 3);
}

}  // namespace
}  // namespace meshferry
