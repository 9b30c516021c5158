#include "app/FileControls.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QFile>
#include <QHelpEvent>
#include <QPainter>
#include <QPen>
#include <QSet>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <exception>
#include <optional>
#include <utility>

#include "app/Failures.h"
#include "app/FolderListing.h"

namespace meshferry {

namespace {

constexpr int kFileItemHeight = 13;
constexpr int kFolderItemHeight = 16;
constexpr int kFolderIndent = 8;

// Rows of one fixed height, whatever the style would give. The row with the
// keyboard focus gets a frame that shows (the style's own is faint or none),
// and a row whose name is cut off shows the whole name as its tooltip.
class TFixedHeightDelegate : public QStyledItemDelegate {
 public:
  TFixedHeightDelegate(int Height, QObject* Parent)
      : QStyledItemDelegate(Parent), Height_(Height) {}
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
    Size.setHeight(Height_);
    return Size;
  }

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override {
    QStyledItemDelegate::paint(Painter, Option, Index);
    if (!(Option.state & QStyle::State_HasFocus)) return;
    const bool Selected = Option.state & QStyle::State_Selected;
    Painter->save();
    Painter->setPen(
        QPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text), 1,
             Qt::DotLine));
    Painter->setBrush(Qt::NoBrush);
    Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
    Painter->restore();
  }

  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override {
    if (Event->type() != QEvent::ToolTip)
      return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    const QString Text = Index.data(Qt::DisplayRole).toString();
    if (IsCutOff(View, Option, Index))
      QToolTip::showText(Event->globalPos(), Text, View->viewport(), Option.rect);
    else
      QToolTip::hideText();
    return true;
  }

 private:
  // Whether the row's text needs more room than the row shows of it.
  bool IsCutOff(const QAbstractItemView* View, const QStyleOptionViewItem& Option,
                const QModelIndex& Index) const {
    QStyleOptionViewItem Row = Option;
    initStyleOption(&Row, Index);
    const QRect TextRect = View->style()->subElementRect(QStyle::SE_ItemViewItemText, &Row, View);
    const QRect Visible = TextRect.intersected(View->viewport()->rect());
    // The margin the style keeps on each side of an item's text.
    const int Margin = View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1;
    return Row.fontMetrics.horizontalAdvance(Row.text) > Visible.width() - 2 * Margin;
  }

  int Height_;
};

// Names and paths travel as the file system's bytes; only what is shown is
// decoded.
QString DisplayText(const std::string& Bytes) {
  return QFile::decodeName(QByteArray::fromStdString(Bytes));
}

std::string BytesOf(const QVariant& Data) { return Data.toByteArray().toStdString(); }

// Runs Action; a failure becomes its message, for the controls' Failed signal,
// since no exception may travel through Qt's event dispatch.
template <class TAction>
std::optional<QString> FailureOf(TAction&& Action) {
  try {
    std::forward<TAction>(Action)();
    return std::nullopt;
  } catch (const std::exception& Failure) {
    return QString::fromStdString(Failure.what());
  }
}

}  // namespace

// ---- TFileListBox ----

TFileListBox::TFileListBox(const std::string& Mask, QAbstractItemView::SelectionMode Selection,
                           QWidget* Parent)
    : QListWidget(Parent), Mask_(Mask) {
  setSelectionMode(Selection);
  setUniformItemSizes(true);
  setItemDelegate(new TFixedHeightDelegate(kFileItemHeight, this));
}

void TFileListBox::SetMask(const std::string& Mask) {
  if (Mask == Mask_) return;
  Mask_ = Mask;
  ListAnew();
}

void TFileListBox::SetDirectory(const std::string& Folder) {
  Show(ListFiles(Folder, Mask_));
  Directory_ = Folder;
}

void TFileListBox::ShowDirectory(const std::string& Folder) {
  Directory_ = Folder;
  Failure_.clear();
  ListAnew();
}

void TFileListBox::ListAnew() {
  if (Directory_.empty()) return;  // not placed on a folder yet
  try {
    Show(ListFiles(Directory_, Mask_));
    Failure_.clear();
  } catch (const std::exception& Failure) {
    clear();
    if (Failure_ == Failure.what()) return;
    Failure_ = Failure.what();
    throw;
  }
}

void TFileListBox::Refresh() {
  QSet<QByteArray> Selected;
  for (const QListWidgetItem* Entry : selectedItems())
    Selected.insert(Entry->data(Qt::UserRole).toByteArray());
  ListAnew();
  for (int Row = 0; Row < count(); ++Row)
    if (Selected.contains(item(Row)->data(Qt::UserRole).toByteArray()))
      item(Row)->setSelected(true);
}

void TFileListBox::Show(const std::vector<std::string>& Names) {
  clear();
  for (const std::string& Name : Names) {
    auto* Item = new QListWidgetItem(DisplayText(Name), this);
    Item->setData(Qt::UserRole, QByteArray::fromStdString(Name));
  }
}

std::vector<TBatchItem> TFileListBox::Items() const {
  std::vector<TBatchItem> Items;
  Items.reserve(static_cast<std::size_t>(count()));
  for (int Row = 0; Row < count(); ++Row) {
    const QListWidgetItem* Entry = item(Row);
    Items.push_back(TBatchItem{BytesOf(Entry->data(Qt::UserRole)), Entry->isSelected()});
  }
  return Items;
}

// ---- TDirectoryListBox ----

TDirectoryListBox::TDirectoryListBox(QWidget* Parent) : QTreeWidget(Parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(kFolderIndent);
  setUniformRowHeights(true);
  setIconSize(QSize(kFolderItemHeight - 2, kFolderItemHeight - 2));
  setItemDelegate(new TFixedHeightDelegate(kFolderItemHeight, this));
  // Activation is double-click or Enter, the two ways of opening an entry.
  connect(this, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* Item, int) { OpenItem(Item); });
}

void TDirectoryListBox::SetDirectory(const std::string& Folder) {
  const std::vector<std::string> Subfolders = ListSubfolders(Folder);
  if (FileList_) FileList_->SetDirectory(Folder);
  Directory_ = Folder;
  Failure_.clear();
  Show(Subfolders);
  emit DirectoryChanged();
}

void TDirectoryListBox::ShowDirectory(const std::string& Folder) {
  Directory_ = Folder;
  TFailures Failures;
  if (std::string Failure = ShowReadable(); !Failure.empty()) Failures.Add(std::move(Failure));
  if (FileList_) Failures.Run([&] { FileList_->ShowDirectory(Folder); });
  emit DirectoryChanged();
  Failures.ThrowIfAny();
}

void TDirectoryListBox::Relist() {
  if (Directory_.empty()) return;
  TFailures Failures;
  const std::string Known = Failure_;
  const std::string Failure = ShowReadable();
  // Told already, by this tree or by its list, which reads the same folder.
  const bool Told = Failure == Known || (FileList_ && FileList_->Failure() == Failure);
  if (!Failure.empty() && !Told) Failures.Add(Failure);
  if (FileList_) Failures.Run([&] { FileList_->Refresh(); });
  Failures.ThrowIfAny();
}

std::string TDirectoryListBox::ShowReadable() {
  try {
    Show(ListSubfolders(Directory_));
    return Failure_ = {};
  } catch (const std::exception& Failure) {
    Show({});
    return Failure_ = Failure.what();
  }
}

void TDirectoryListBox::SetFileList(TFileListBox* List) {
  FileList_ = List;
  if (FileList_ && !Directory_.empty()) FileList_->SetDirectory(Directory_);
}

void TDirectoryListBox::OpenItem(QTreeWidgetItem* Item) {
  if (!Item) return;
  const std::string Folder = BytesOf(Item->data(0, Qt::UserRole));
  if (auto Message = FailureOf([&] { SetDirectory(Folder); })) emit Failed(*Message);
}

void TDirectoryListBox::Show(const std::vector<std::string>& Subfolders) {
  clear();
  const QIcon Open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon Closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
  const auto AddEntry = [](QTreeWidgetItem* Entry, const std::string& Folder, const QIcon& Icon) {
    Entry->setText(0, DisplayText(FolderName(Folder)));
    Entry->setIcon(0, Icon);
    Entry->setData(0, Qt::UserRole, QByteArray::fromStdString(Folder));
    return Entry;
  };
  QTreeWidgetItem* Current = nullptr;
  for (const std::string& Folder : PathFromRoot(Directory_))
    Current =
        AddEntry(Current ? new QTreeWidgetItem(Current) : new QTreeWidgetItem(this), Folder, Open);
  for (const std::string& Name : Subfolders)
    AddEntry(new QTreeWidgetItem(Current), SubfolderPath(Directory_, Name), Closed);
  expandAll();
  setCurrentItem(Current);
  scrollToItem(Current);
}

// ---- TDriveComboBox ----

TDriveComboBox::TDriveComboBox(std::vector<TDrive> Drives, QWidget* Parent)
    : QComboBox(Parent), Drives_(std::move(Drives)) {
  for (const TDrive& Drive : Drives_) LastFolders_.push_back(Drive.MountPoint);
  ShowDrives();
  connect(this, &QComboBox::activated, this, &TDriveComboBox::ChooseDrive);
}

void TDriveComboBox::ShowDrives() {
  clear();
  for (const TDrive& Drive : Drives_)
    addItem(style()->standardIcon(QStyle::SP_DriveHDIcon), DisplayText(Drive.MountPoint));
}

void TDriveComboBox::SetDrives(std::vector<TDrive> Drives) {
  const auto SameMountPoint = [](const TDrive& A, const TDrive& B) {
    return A.MountPoint == B.MountPoint;
  };
  if (std::equal(Drives.begin(), Drives.end(), Drives_.begin(), Drives_.end(), SameMountPoint))
    return;
  std::vector<std::string> LastFolders;
  for (const TDrive& Drive : Drives) {
    const auto Kept = std::find_if(Drives_.begin(), Drives_.end(),
                                   [&](const TDrive& Old) { return SameMountPoint(Old, Drive); });
    LastFolders.push_back(Kept == Drives_.end()
                              ? Drive.MountPoint
                              : LastFolders_[std::size_t(Kept - Drives_.begin())]);
  }
  Drives_ = std::move(Drives);
  LastFolders_ = std::move(LastFolders);
  ShowDrives();
  if (DirList_) FollowDirList();
}

void TDriveComboBox::SetDirList(TDirectoryListBox* Tree) {
  DirList_ = Tree;
  connect(Tree, &TDirectoryListBox::DirectoryChanged, this, &TDriveComboBox::FollowDirList);
  FollowDirList();
}

void TDriveComboBox::FollowDirList() {
  const std::string& Folder = DirList_->Directory();
  if (Folder.empty()) return;
  const std::size_t Drive = DriveOfFolder(Drives_, Folder);
  LastFolders_[Drive] = Folder;
  setCurrentIndex(static_cast<int>(Drive));
}

void TDriveComboBox::ChooseDrive(int Index) {
  if (!DirList_ || Index < 0) return;
  const std::string Folder = LastFolders_[static_cast<std::size_t>(Index)];
  if (auto Message = FailureOf([&] { DirList_->SetDirectory(Folder); })) {
    FollowDirList();  // back to the drive the tree still shows
    emit Failed(*Message);
  }
}

}  // namespace meshferry
