#pragma once
// The linked file controls of each half of the window: a drive picker drives
// a folder tree, the folder tree drives a file list. Each control re-reads
// the file system whenever it is moved or asked to (the window asks when the
// folder changes on disk). A control whose folder cannot be read shows
// nothing of it, so nothing stale can be chosen.

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QString>
#include <QTreeWidget>
#include <cstddef>
#include <string>
#include <vector>

#include "app/Drives.h"
#include "convert/BatchRun.h"

namespace meshferry {

// The names of the plain files of one folder that match a mask, sorted by
// name; item height 13. A header over the names says which side the list is
// ("Source", "Target") and heads the size and date columns beside them; a
// click on it sorts by that column. An empty list says why it is empty.
class TFileListBox : public QListWidget {
  Q_OBJECT

 public:
  enum TColumn { NameColumn, SizeColumn, DateColumn };

  TFileListBox(const std::string& Mask, QAbstractItemView::SelectionMode Selection,
               QWidget* Parent);

  QHeaderView* Header() const { return Header_; }
  void SetTitle(const QString& Title);
  // The rows in the order of Column; the name order is the listing's.
  void SortBy(int Column, Qt::SortOrder Order);
  // What the empty list says: why it is empty.
  QString EmptyText() const;

  const std::string& Mask() const { return Mask_; }
  const std::string& Directory() const { return Directory_; }
  // Lists anew only when Mask differs from the current mask.
  void SetMask(const std::string& Mask);
  // Lists Folder; on failure the list keeps its old folder and items.
  void SetDirectory(const std::string& Folder);
  // Moves to Folder even when it cannot be read: the list is then empty and
  // the failure thrown.
  void ShowDirectory(const std::string& Folder);
  // Re-reads the folder with the current mask; selections are lost. A
  // failure empties the list; it is thrown only when it is news, not when
  // the folder still cannot be read for the reason last thrown.
  void ListAnew();
  // ListAnew keeping the selection of the names still there.
  void Refresh();
  // Why the last listing failed; empty when it worked.
  const std::string& Failure() const { return Failure_; }
  // The listed names, exactly as read from the folder, with their selection.
  std::vector<TBatchItem> Items() const;

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  void paintEvent(QPaintEvent* Event) override;

 private:
  void Show(const std::vector<std::string>& Names);
  void PlaceHeader();
  void SortRows();

  QHeaderView* Header_;

  std::string Mask_;
  std::string Directory_;
  std::string Failure_;
};

// The path from the root down to the current folder, and the subfolders of
// the current folder; opening an entry (double-click or Enter) makes it the
// current folder. Item height 16.
class TDirectoryListBox : public QTreeWidget {
  Q_OBJECT

 public:
  explicit TDirectoryListBox(QWidget* Parent);

  // Absolute, without a trailing "/" except for the root.
  const std::string& Directory() const { return Directory_; }
  // Shows Folder and moves the linked file list there. Failure (a folder
  // that cannot be read) leaves both as they were.
  void SetDirectory(const std::string& Folder);
  // Moves there even when Folder cannot be read: the path down to it is
  // shown without subfolders, the linked list is empty, the failure thrown.
  void ShowDirectory(const std::string& Folder);
  // Reads the subfolders anew and refreshes the linked list, keeping its
  // selection. Failures as ShowDirectory, but thrown only when they are news.
  // A folder gone from the disk is left for the nearest one above it.
  void Relist();
  // From now on List shows this tree's folder.
  void SetFileList(TFileListBox* List);
  // The field over the tree that shows the folder's path; a folder typed or
  // pasted there (completed from the file system) is opened with Enter.
  QLineEdit* PathEdit() const { return PathEdit_; }

 signals:
  void DirectoryChanged();
  // Opening an entry failed; the message tells what and where.
  void Failed(const QString& Message);

 protected:
  // Nothing folds here: the path and the subfolders are always shown whole,
  // so no expand marks are drawn.
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

 private:
  void OpenTypedPath();
  void OpenItem(QTreeWidgetItem* Item);
  void LeaveIfGone();
  void Show(const std::vector<std::string>& Subfolders);
  // Shows Directory_ with its subfolders, or without when they cannot be
  // read; returns the failure.
  std::string ShowReadable();

  TFileListBox* FileList_ = nullptr;
  QLineEdit* PathEdit_ = nullptr;  // the tree's header
  std::string Directory_;
  std::string Failure_;
};

// The machine's drives (mounted volumes). Choosing one moves the linked
// folder tree to the folder last shown on that drive; moving the tree
// selects the drive that holds its folder.
class TDriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  TDriveComboBox(std::vector<TDrive> Drives, QWidget* Parent);

  const std::vector<TDrive>& Drives() const { return Drives_; }
  // The drives anew, as volumes come and go; each kept drive keeps its last
  // folder.
  void SetDrives(std::vector<TDrive> Drives);
  // The folder last shown on drive Index; its mount point until then.
  const std::string& LastFolder(std::size_t Index) const { return LastFolders_.at(Index); }
  // From now on the drive follows Tree and moves it.
  void SetDirList(TDirectoryListBox* Tree);

 signals:
  // Moving to a chosen drive failed; the message tells what and where.
  void Failed(const QString& Message);

 private:
  void FollowDirList();
  void ChooseDrive(int Index);
  void ShowDrives();

  std::vector<TDrive> Drives_;
  std::vector<std::string> LastFolders_;
  TDirectoryListBox* DirList_ = nullptr;
};

}  // namespace meshferry
