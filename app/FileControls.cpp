/*
 * A file list, a folder tree with a path field, and a drive box that follow one another. The tree
 * leads: its SetDirectory reads the folder, moves the attached file list along and emits
 * DirectoryChanged, on which the path field and the drive box update themselves. A choice in the
 * drive box goes back into the tree's SetDirectory. Rows carry their names or paths as raw bytes
 * under Qt::UserRole, and these bytes, not the shown text, are used to open folders and build
 * batch items. Methods called by the program throw on failure, while the tree's and drive box's
 * handlers for user input emit Failed instead.
 */
#include "app/FileControls.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QCompleter>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHelpEvent>
#include <QPainter>
#include <QPen>
#include <QSet>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <utility>

#include "app/Failures.h"
#include "app/FolderListing.h"
#include "platform/Path.h"

namespace meshferry {

namespace {

// Least heights in pixels: sizeHint takes the larger of these and the font's height plus one, so a
// font 17 pixels high gives rows of 18 in both controls.
constexpr int kFileItemHeight = 13;
constexpr int kFolderItemHeight = 16;
constexpr int kFolderIndent = 8;

// What a file row keeps beside its name's bytes (Qt::UserRole).
constexpr int kSizeRole = Qt::UserRole + 1;
constexpr int kDateRole = Qt::UserRole + 2;
constexpr int kRankRole = Qt::UserRole + 3;  // its place in the listing's order

// Rows of one fixed height, whatever the style would give. The row with the
// keyboard focus gets a frame that shows (the style's own is faint or none),
// and a row whose name is cut off shows the whole name as its tooltip.
class TFixedHeightDelegate : public QStyledItemDelegate {
 public:
  // With Columns, a row is the name in the first column, the size and the
  // date under the header's other columns.
  TFixedHeightDelegate(int Height, QObject* Parent, const QHeaderView* Columns = nullptr)
      : QStyledItemDelegate(Parent), Height_(Height), Columns_(Columns) {}
  // The design's height, or the font's where the desktop's font is taller
  // than the design's 8 points.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QSize Size = QStyledItemDelegate::sizeHint(Option, Index);
    Size.setHeight(std::max(Height_, Option.fontMetrics.height() + 1));
    return Size;
  }

  // The focus frame is drawn last, over whichever way the row was painted. PaintColumns takes the
  // focus flag off its copy of the option, so the flag is still set in Option when it is tested
  // here.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
             const QModelIndex& Index) const override {
    if (Columns_)
      PaintColumns(Painter, Option, Index);
    else
      QStyledItemDelegate::paint(Painter, Option, Index);
    if (!(Option.state & QStyle::State_HasFocus)) return;
    const bool Selected = Option.state & QStyle::State_Selected;
    Painter->save();
    Painter->setPen(
        QPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text), 1,
             Qt::DotLine));
    Painter->setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so the
    // rectangle is shrunk to keep the frame inside its row.
    Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
    Painter->restore();
  }

  bool helpEvent(QHelpEvent* Event, QAbstractItemView* View, const QStyleOptionViewItem& Option,
                 const QModelIndex& Index) override {
    if (Event->type() != QEvent::ToolTip)
      return QStyledItemDelegate::helpEvent(Event, View, Option, Index);
    const QString Text = Index.data(Qt::DisplayRole).toString();
    // Just the name's column is measured, since the size and date are not part of the tooltip.
    // Hiding matters when the pointer moves from a cut-off row to one that fits: the old tooltip
    // would stay otherwise.
    if (IsCutOff(View, NameOption(Option), Index))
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
    // Fills in the row's text, font and icon, without which the style could not tell where the
    // text begins.
    initStyleOption(&Row, Index);
    const QRect TextRect = View->style()->subElementRect(QStyle::SE_ItemViewItemText, &Row, View);
    // The part scrolled out of the viewport does not count as visible, so a long row in the tree
    // is cut off even where the style gives it its full width.
    const QRect Visible = TextRect.intersected(View->viewport()->rect());
    // The margin the style keeps on each side of an item's text.
    const int Margin = View->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, View) + 1;
    // With 100 pixels visible and a margin of 3, a text wider than 94 pixels counts as cut off.
    return Row.fontMetrics.horizontalAdvance(Row.text) > Visible.width() - 2 * Margin;
  }

  QStyleOptionViewItem NameOption(const QStyleOptionViewItem& Option) const {
    QStyleOptionViewItem Name = Option;
    // A QRect's right edge is its last pixel, hence the -1: with the row at 0 and the size column
    // at 200, the name ends at 199 and is 200 pixels wide. Only the right edge moves; the row's
    // left stays.
    if (Columns_) Name.rect.setRight(Option.rect.left() + Columns_->sectionViewportPosition(1) - 1);
    return Name;
  }

  void PaintColumns(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const {
    QStyleOptionViewItem Row = Option;
    initStyleOption(&Row, Index);
    const QWidget* View = Option.widget;
    QStyle* Style = View ? View->style() : nullptr;
    // Without a widget there is no style to ask for the parts of a row, so the plain painting of
    // the base class is used.
    if (!Style) return QStyledItemDelegate::paint(Painter, Option, Index);
    // The row's selection across all columns, the name in its own.
    Row.state &= ~QStyle::State_HasFocus;
    // The background takes the full row's rectangle before the name is drawn in its narrower one,
    // so that the selection reaches under the size and date as well.
    Style->drawPrimitive(QStyle::PE_PanelItemViewItem, &Row, Painter, View);
    QStyleOptionViewItem Name = NameOption(Row);
    Name.textElideMode = Qt::ElideMiddle;
    Style->drawControl(QStyle::CE_ItemViewItem, &Name, Painter, View);
    const bool Selected = Option.state & QStyle::State_Selected;
    Painter->save();
    Painter->setPen(Option.palette.color(Selected ? QPalette::HighlightedText : QPalette::Text));
    const int Margin = 4;
    // The header's current geometry decides the place, so the cells follow a column being resized.
    // A section 80 pixels wide leaves 72 for its text.
    const auto Column = [&](int Section) {
      return QRect(Option.rect.left() + Columns_->sectionViewportPosition(Section) + Margin, Option.rect.top(),
                   Columns_->sectionSize(Section) - 2 * Margin, Option.rect.height());
    };
    const QLocale Locale;
    const qint64 Size = Index.data(kSizeRole).toLongLong();
    // Sizes below 1024 are whole bytes and get no decimal; 1536 is shown as 1.5 of the next unit.
    Painter->drawText(Column(1), Qt::AlignRight | Qt::AlignVCenter,
                      Locale.formattedDataSize(Size, Size < 1024 ? 0 : 1, QLocale::DataSizeTraditionalFormat));
    Painter->drawText(Column(2), Qt::AlignLeft | Qt::AlignVCenter,
                      Locale.toString(Index.data(kDateRole).toDateTime(), "yyyy-MM-dd hh:mm"));
    Painter->restore();
  }

  int Height_;
  const QHeaderView* Columns_;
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
  // An empty result means success. Exceptions not derived from std::exception pass through, so
  // actions given here must throw that kind.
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
    : QListWidget(Parent), Header_(new QHeaderView(Qt::Horizontal, this)), Mask_(Mask) {
  setSelectionMode(Selection);
  setUniformItemSizes(true);
  // A model without rows: it exists to give the header its three titles, while the files
  // themselves are items of the list.
  auto* Titles = new QStandardItemModel(0, 3, Header_);
  Titles->setHorizontalHeaderLabels({"Name", "Size", "Modified"});
  // Each head over its column's text: names and dates from the left, sizes
  // from the right.
  const Qt::Alignment Alignments[] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft};
  for (int Column = 0; Column < 3; ++Column)
    Titles->setHeaderData(Column, Qt::Horizontal, QVariant::fromValue(Alignments[Column] | Qt::AlignVCenter),
                          Qt::TextAlignmentRole);
  Header_->setModel(Titles);
  Header_->setSectionsClickable(true);
  Header_->setSortIndicatorShown(true);
  Header_->setSortIndicator(NameColumn, Qt::AscendingOrder);
  Header_->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
  const QFontMetrics Metrics(font());
  // Size and date get the width of a long sample text plus 14 pixels, which covers the 4 pixel
  // margins PaintColumns keeps on both sides; the name column takes what is left.
  Header_->resizeSection(SizeColumn, Metrics.horizontalAdvance("1023.9 KB") + 14);
  Header_->resizeSection(DateColumn, Metrics.horizontalAdvance("2026-12-26 10:40") + 14);
  Header_->setStretchLastSection(false);
  // Connected after the indicator is first set, so building the control sorts nothing. From here
  // on both a click on a head and SortBy reach SortRows through this signal.
  connect(Header_, &QHeaderView::sortIndicatorChanged, this, [this] { SortRows(); });
  // The rows are painted from the header's section positions, so a change there must repaint them
  // though no item changed.
  connect(Header_, &QHeaderView::geometriesChanged, this, [this] { viewport()->update(); });
  connect(Header_, &QHeaderView::sectionResized, this, [this] { viewport()->update(); });
  setItemDelegate(new TFixedHeightDelegate(kFileItemHeight, this, Header_));
  // Keeps a strip free above the rows; PlaceHeader puts the header into it.
  setViewportMargins(0, Header_->sizeHint().height(), 0, 0);
}

void TFileListBox::SetTitle(const QString& Title) {
  Header_->model()->setHeaderData(NameColumn, Qt::Horizontal, Title);
}

void TFileListBox::PlaceHeader() {
  const QRect Inner = contentsRect();
  // The viewport's width, not the whole control's, so that the columns stay over their cells when
  // a vertical scroll bar takes room beside the rows.
  Header_->setGeometry(Inner.left(), Inner.top(), viewport()->width(), Header_->sizeHint().height());
}

void TFileListBox::resizeEvent(QResizeEvent* Event) {
  QListWidget::resizeEvent(Event);
  PlaceHeader();
}

// A failure goes before the other texts, since a folder that could not be read must not look like
// one without matching files. Before a folder is set there is nothing to say.
QString TFileListBox::EmptyText() const {
  if (!Failure_.empty()) return QString::fromStdString(Failure_);
  if (Directory_.empty()) return {};
  return "No " + DisplayText(Mask_) + " files in this folder";
}

void TFileListBox::paintEvent(QPaintEvent* Event) {
  QListWidget::paintEvent(Event);
  if (count() > 0) return;
  QPainter Painter(viewport());
  Painter.setPen(palette().color(QPalette::Disabled, QPalette::Text));
  Painter.drawText(viewport()->rect().adjusted(6, 6, -6, -6), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   EmptyText());
}

// Sorting follows from the header's signal, so asking for the order already shown does nothing.
void TFileListBox::SortBy(int Column, Qt::SortOrder Order) { Header_->setSortIndicator(Column, Order); }

// The rows taken out and put back in the header's order, keeping their
// selection and the current row.
void TFileListBox::SortRows() {
  const int Column = Header_->sortIndicatorSection();
  const bool Descending = Header_->sortIndicatorOrder() == Qt::DescendingOrder;
  QListWidgetItem* Current = currentItem();
  std::vector<std::pair<QListWidgetItem*, bool>> Rows;
  // Taking an item out passes its ownership to this method and drops its selection, so the
  // selection is read first. Every row must go back in by addItem, or it would be lost to the list
  // and leak.
  while (count() > 0) {
    const bool Selected = item(0)->isSelected();
    Rows.emplace_back(takeItem(0), Selected);
  }
  // The rank breaks ties between equal sizes or dates and is the whole key for names. With A and B
  // of size 10, C of size 5 and ranks 0, 1, 2, ascending gives C, A, B and descending the exact
  // reverse, B, A, C.
  const auto Key = [Column](const QListWidgetItem* Row) -> std::pair<qint64, int> {
    const int Rank = Row->data(kRankRole).toInt();
    switch (Column) {
      case SizeColumn:
        return {Row->data(kSizeRole).toLongLong(), Rank};
      case DateColumn:
        return {Row->data(kDateRole).toDateTime().toMSecsSinceEpoch(), Rank};
      default:
        return {0, Rank};
    }
  };
  std::stable_sort(Rows.begin(), Rows.end(), [&](const auto& A, const auto& B) {
    return Descending ? Key(B.first) < Key(A.first) : Key(A.first) < Key(B.first);
  });
  for (const auto& [Row, Selected] : Rows) {
    addItem(Row);
    // Selection belongs to the list, not to a detached item, so it can be set just after the row
    // is back in.
    Row->setSelected(Selected);
  }
  // NoUpdate moves the keyboard focus alone; a plain setCurrentItem could change the selection
  // restored above.
  if (Current) setCurrentItem(Current, QItemSelectionModel::NoUpdate);
}

void TFileListBox::SetMask(const std::string& Mask) {
  if (Mask == Mask_) return;
  Mask_ = Mask;
  ListAnew();
}

void TFileListBox::SetDirectory(const std::string& Folder) {
  // Read before anything is changed: if the folder cannot be listed, the exception leaves the old
  // folder, its rows and its failure as they were.
  const std::vector<std::string> Names = ListFiles(Folder, Mask_);
  Directory_ = Folder;
  Failure_.clear();
  Show(Names);
}

// Unlike SetDirectory, this takes the folder even if it cannot be read. The old failure is
// forgotten first, so that ListAnew throws for the new folder even when the message is the same.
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
    // A failure already told is not thrown again, so repeated refreshes of an unreadable folder
    // report it once. A successful listing clears it, and the next failure is news again.
    if (Failure_ == Failure.what()) return;
    Failure_ = Failure.what();
    throw;
  }
}

// The selection is remembered by name, because ListAnew deletes the items. Files that are gone
// drop out of it, and new ones come in unselected. If the listing throws, the list is left empty.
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
  int Rank = 0;
  for (const std::string& Name : Names) {
    // Passing the list as parent appends the item and gives the list its ownership.
    auto* Item = new QListWidgetItem(DisplayText(Name), this);
    Item->setData(Qt::UserRole, QByteArray::fromStdString(Name));
    // Size and date are read once here and kept with the row; sorting and painting use these
    // values until the next listing. Directory_ must therefore be set before Show is called.
    const QFileInfo File(DisplayText(JoinPath(Directory_, Name)));
    Item->setData(kSizeRole, File.size());
    Item->setData(kDateRole, File.lastModified());
    Item->setData(kRankRole, Rank++);
  }
  // Rows were added by rising rank, which is the ascending name order already, so just the other
  // orders need a sort.
  if (Header_->sortIndicatorSection() != NameColumn || Header_->sortIndicatorOrder() != Qt::AscendingOrder)
    SortRows();
  // An empty list may now have another text to show, for instance after a change of mask, so it is
  // repainted even if no row came or went.
  viewport()->update();
}

// Rows are returned from top to bottom, so a batch built from them takes the order the user sorted
// by. Unselected rows are included with their flag off.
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

// The tree's header is the path field: the tree keeps the room for it above
// its rows as it does for any header.
class TPathHeader : public QHeaderView {
 public:
  explicit TPathHeader(QWidget* Parent) : QHeaderView(Qt::Horizontal, Parent), Edit_(new QLineEdit(this)) {
    setStretchLastSection(true);
  }
  QLineEdit* Edit() const { return Edit_; }
  // The field's height becomes the header's, and so the room the tree keeps above its rows.
  QSize sizeHint() const override { return {Edit_->sizeHint().width(), Edit_->sizeHint().height()}; }

 protected:
  void resizeEvent(QResizeEvent* Event) override {
    QHeaderView::resizeEvent(Event);
    Edit_->setGeometry(rect());
  }

 private:
  QLineEdit* Edit_;
};

TDirectoryListBox::TDirectoryListBox(QWidget* Parent) : QTreeWidget(Parent) {
  auto* Header = new TPathHeader(this);
  setHeader(Header);
  PathEdit_ = Header->Edit();
  // The model and the completer are children of the path field and are deleted with it.
  auto* Folders = new QFileSystemModel(PathEdit_);
  Folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
  Folders->setRootPath(QString());
  auto* Completer = new QCompleter(Folders, PathEdit_);
  Completer->setCaseSensitivity(Qt::CaseSensitive);
  PathEdit_->setCompleter(Completer);
  PathEdit_->setPlaceholderText("Folder");
  connect(PathEdit_, &QLineEdit::returnPressed, this, &TDirectoryListBox::OpenTypedPath);
  connect(this, &TDirectoryListBox::DirectoryChanged, this, [this] { PathEdit_->setText(DisplayText(Directory_)); });
  setColumnCount(1);
  // Entries cannot be folded by the user: Show expands the whole path, and a double-click is left
  // free to open a folder.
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

// Both readings come before the tree changes anything. If the subfolders cannot be listed, or the
// file list throws on its own reading, the two stay together on the old folder. DirectoryChanged
// comes last, when Directory_ and the rows agree.
void TDirectoryListBox::SetDirectory(const std::string& Folder) {
  const std::vector<std::string> Subfolders = ListSubfolders(Folder);
  if (FileList_) FileList_->SetDirectory(Folder);
  Directory_ = Folder;
  Failure_.clear();
  Show(Subfolders);
  emit DirectoryChanged();
}

// Goes to the folder whether or not it can be read. Failures of the tree and the list are
// collected and thrown after the signal, so the path field and the drive box have already
// followed.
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
  // A copy, since ShowReadable overwrites Failure_ and the old message is needed to tell whether
  // the new one is news.
  const std::string Known = Failure_;
  const std::string Failure = ShowReadable();
  // Told already, by this tree or by its list, which reads the same folder.
  const bool Told = Failure == Known || (FileList_ && FileList_->Failure() == Failure);
  if (!Failure.empty() && !Told) Failures.Add(Failure);
  if (FileList_) Failures.Run([&] { FileList_->Refresh(); });
  // A folder that is gone leaves the tree at once: the nearest folder above
  // it that is still there is shown instead. One that cannot be read stays.
  if (!Failure.empty()) Failures.Run([&] { LeaveIfGone(); });
  Failures.ThrowIfAny();
}

void TDirectoryListBox::LeaveIfGone() {
  std::error_code Code;
  std::filesystem::path Folder(Directory_);
  // An error here means the folder's existence could not be settled, for example for lack of
  // permission, and the tree stays where it is.
  if (std::filesystem::exists(Folder, Code) || Code) return;
  while (Folder.has_relative_path() && !std::filesystem::is_directory(Folder, Code)) Folder = Folder.parent_path();
  // With "/home/u/x/y" shown and x deleted, the loop climbs past x and stops at "/home/u". It ends
  // at the root at the latest, which has no relative part.
  if (Folder.string() != Directory_) SetDirectory(Folder.string());
}

// Returns the message it stores in Failure_, empty when the folder was read. On failure the tree
// still shows the path down to the folder, just without subfolders.
std::string TDirectoryListBox::ShowReadable() {
  try {
    Show(ListSubfolders(Directory_));
    return Failure_ = {};
  } catch (const std::exception& Failure) {
    Show({});
    return Failure_ = Failure.what();
  }
}

// A typed folder, relative ones from the folder shown, without a trailing
// "/" but at the root.
void TDirectoryListBox::OpenTypedPath() {
  const std::string Typed = QFile::encodeName(PathEdit_->text().trimmed()).toStdString();
  if (Typed.empty()) return;
  // Joining with an absolute path yields that path alone. With "/home/u" shown, "../v" becomes
  // "/home/v" and "/mnt/" becomes "/mnt". The ".." parts are resolved in the text, without
  // following symbolic links.
  std::filesystem::path Folder = std::filesystem::path(Directory_) / Typed;
  Folder = Folder.lexically_normal();
  std::string Path = Folder.string();
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  if (auto Message = FailureOf([&] { SetDirectory(Path); })) {
    // The tree has not moved, so the field goes back to the folder still shown.
    PathEdit_->setText(DisplayText(Directory_));
    emit Failed(*Message);
  }
}

// A list attached after the tree has a folder is brought to it at once, and a failure to read it
// is thrown to the caller.
void TDirectoryListBox::SetFileList(TFileListBox* List) {
  FileList_ = List;
  if (FileList_ && !Directory_.empty()) FileList_->SetDirectory(Directory_);
}

void TDirectoryListBox::OpenItem(QTreeWidgetItem* Item) {
  if (!Item) return;
  // Copied out before the folder is opened, because a successful SetDirectory rebuilds the tree
  // and deletes Item.
  const std::string Folder = BytesOf(Item->data(0, Qt::UserRole));
  if (auto Message = FailureOf([&] { SetDirectory(Folder); })) emit Failed(*Message);
}

void TDirectoryListBox::Show(const std::vector<std::string>& Subfolders) {
  clear();
  const QIcon Open = QIcon::fromTheme("folder-open", style()->standardIcon(QStyle::SP_DirOpenIcon));
  const QIcon Closed = QIcon::fromTheme("folder", style()->standardIcon(QStyle::SP_DirClosedIcon));
  const auto AddEntry = [](QTreeWidgetItem* Entry, const std::string& Folder, const QIcon& Icon) {
    Entry->setText(0, DisplayText(FolderName(Folder)));
    Entry->setIcon(0, Icon);
    Entry->setData(0, Qt::UserRole, QByteArray::fromStdString(Folder));
    return Entry;
  };
  QTreeWidgetItem* Current = nullptr;
  // Each folder of the path becomes the child of the one before it, the first a top-level entry.
  // Current ends on the shown folder, and the subfolders are hung under it.
  for (const std::string& Folder : PathFromRoot(Directory_))
    Current =
        AddEntry(Current ? new QTreeWidgetItem(Current) : new QTreeWidgetItem(this), Folder, Open);
  for (const std::string& Name : Subfolders)
    AddEntry(new QTreeWidgetItem(Current), SubfolderPath(Directory_, Name), Closed);
  // New entries start folded and the user cannot unfold them, so without this just the first one
  // would show.
  expandAll();
  setCurrentItem(Current);
  scrollToItem(Current);
}

// ---- TDriveComboBox ----

TDriveComboBox::TDriveComboBox(std::vector<TDrive> Drives, QWidget* Parent)
    : QComboBox(Parent), Drives_(std::move(Drives)) {
  // LastFolders_ runs parallel to Drives_: the same index holds the folder last shown on that
  // drive, at first its mount point. Both must change together.
  for (const TDrive& Drive : Drives_) LastFolders_.push_back(Drive.MountPoint);
  ShowDrives();
  // The activated signal comes from the user's choice and not from setCurrentIndex, so
  // FollowDirList does not set off ChooseDrive.
  connect(this, &QComboBox::activated, this, &TDriveComboBox::ChooseDrive);
}

void TDriveComboBox::ShowDrives() {
  clear();
  for (const TDrive& Drive : Drives_)
    addItem(QIcon::fromTheme("drive-harddisk", style()->standardIcon(QStyle::SP_DriveHDIcon)),
            DisplayText(Drive.MountPoint));
}

void TDriveComboBox::SetDrives(std::vector<TDrive> Drives) {
  const auto SameMountPoint = [](const TDrive& A, const TDrive& B) {
    return A.MountPoint == B.MountPoint;
  };
  // The mount points are what the box shows; when they are unchanged, its entries and current
  // choice are left alone.
  if (std::equal(Drives.begin(), Drives.end(), Drives_.begin(), Drives_.end(), SameMountPoint))
    return;
  std::vector<std::string> LastFolders;
  for (const TDrive& Drive : Drives) {
    // Folders are carried over by mount point, as indexes may shift. If "/media/b" was at 1 with
    // "/media/b/x" and "/media/a" now comes before it, the folder moves to 2 and "/media/a" starts
    // at its mount point.
    const auto Kept = std::find_if(Drives_.begin(), Drives_.end(),
                                   [&](const TDrive& Old) { return SameMountPoint(Old, Drive); });
    LastFolders.push_back(Kept == Drives_.end()
                              ? Drive.MountPoint
                              : LastFolders_[std::size_t(Kept - Drives_.begin())]);
  }
  Drives_ = std::move(Drives);
  LastFolders_ = std::move(LastFolders);
  ShowDrives();
  // Refilling the box lost its choice, so it is taken from the tree again.
  if (DirList_) FollowDirList();
}

// Tree must not be null. The box takes over the tree's folder at once instead of waiting for its
// next change.
void TDriveComboBox::SetDirList(TDirectoryListBox* Tree) {
  DirList_ = Tree;
  connect(Tree, &TDirectoryListBox::DirectoryChanged, this, &TDriveComboBox::FollowDirList);
  FollowDirList();
}

void TDriveComboBox::FollowDirList() {
  const std::string& Folder = DirList_->Directory();
  if (Folder.empty()) return;
  const std::size_t Drive = DriveOfFolder(Drives_, Folder);
  // Remembered on every move of the tree, so that choosing this drive later returns to the folder
  // left there.
  LastFolders_[Drive] = Folder;
  setCurrentIndex(static_cast<int>(Drive));
}

void TDriveComboBox::ChooseDrive(int Index) {
  if (!DirList_ || Index < 0) return;
  // A copy, since opening the folder emits DirectoryChanged, and FollowDirList then writes to
  // LastFolders_ while SetDirectory is still running.
  const std::string Folder = LastFolders_[static_cast<std::size_t>(Index)];
  if (auto Message = FailureOf([&] { DirList_->SetDirectory(Folder); })) {
    FollowDirList();  // back to the drive the tree still shows
    emit Failed(*Message);
  }
}

}  // namespace meshferry
