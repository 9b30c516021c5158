#include "app/PreviewWindow.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <vector>

#include "app/MeshView.h"
#include "app/PreviewPlacement.h"
#include "convert/FileInfo.h"
#include "convert/PreviewMesh.h"

namespace meshferry {

namespace {

// The window's wanted size, in text lines and average characters of the
// desktop's font, so a larger font makes a larger window; beside the main
// window it may be narrowed to this share of its width.
constexpr int kViewLines = 40, kViewCharacters = 80;
constexpr double kNarrowest = 0.6;
// At most this share of the screen, leaving room to cascade.
constexpr double kMostOfTheScreen = 0.8;
// The facts panel is as wide as its longest line, up to this many columns
// and this share of the screen; longer lines are broken after a comma, a
// phrase longer still between its words (a word longer still scrolls).
constexpr int kFactsColumns = 60, kFactsFewestColumns = 30;
constexpr double kFactsShare = 0.4;
constexpr int kFactsIndent = 4;

QString Shown(const std::string& Bytes) { return QFile::decodeName(QByteArray::fromStdString(Bytes)); }

QString ChoiceText(const TObjectChoice& Choice) {
  switch (Choice.Kind) {
    case TObjectChoice::TKind::FirstTopLevel:
      break;
    case TObjectChoice::TKind::ByName:
      return "the object named \"" + Shown(Choice.Name) + "\"";
    case TObjectChoice::TKind::ByNumber:
      return "object " + QString::number(Choice.Number);
    case TObjectChoice::TKind::Merge:
      return "all objects, merged";
  }
  return "the first object";
}

QString ObjectLine(const TChoosable& Object) {
  QString Line = QString::number(Object.Number) + " \"" + Shown(Object.Name) + "\"";
  if (!Object.Group.empty()) Line += " (in group \"" + Shown(Object.Group) + "\")";
  return Line;
}

// Text of the file's, its path as the window shows it.
QString WithShownPath(const std::string& Text, const std::string& Path) {
  return Shown(Text).replace(Shown(Path), TPreviewWindow::ShownPath(Path));
}

// Where Line may be broken: after each ", " (Comma) and, within a phrase
// too long for a line of its own, at each space (not Comma), both outside
// brackets and quotes, so a point "(1, 2, 3)" or a name stays whole.
struct TBreak {
  qsizetype At;  // the separator's first character
  bool Comma;
};

std::vector<TBreak> Breaks(const QString& Line) {
  std::vector<TBreak> Found;
  int Depth = 0;
  bool Quoted = false;
  for (qsizetype I = 0; I < Line.size(); ++I) {
    const QChar C = Line[I];
    if (C == '"') Quoted = !Quoted;
    if (Quoted) continue;
    Depth += C == '(' || C == '[';
    Depth -= (C == ')' || C == ']') && Depth > 0;
    if (Depth > 0) continue;
    if (C == ',' && I + 1 < Line.size() && Line[I + 1] == ' ')
      Found.push_back({I++, true});
    else if (C == ' ' && I > 0 && Line[I - 1] != ' ')
      Found.push_back({I, false});
  }
  return Found;
}

// Line's pieces between the places it may be broken: its phrases, and the
// words of a phrase longer than Room. Each piece but the first says
// whether a comma stood before it.
struct TPiece {
  QString Text;
  bool AfterComma;
};

std::vector<TPiece> Pieces(const QString& Line, qsizetype Room) {
  std::vector<TPiece> Found;
  qsizetype Start = 0;
  bool AfterComma = false;
  std::vector<TBreak> Spaces;  // those of the phrase so far
  const auto EndPhrase = [&](qsizetype End) {
    const QString Phrase = Line.mid(Start, End - Start);
    if (Phrase.size() <= Room || Spaces.empty()) {
      Found.push_back({Phrase, AfterComma});
    } else {
      qsizetype From = Start;
      for (const TBreak& Space : Spaces) {
        Found.push_back({Line.mid(From, Space.At - From), From == Start && AfterComma});
        From = Space.At + 1;
      }
      Found.push_back({Line.mid(From, End - From), false});
    }
    Spaces.clear();
  };
  for (const TBreak& Break : Breaks(Line)) {
    if (!Break.Comma) {
      Spaces.push_back(Break);
      continue;
    }
    EndPhrase(Break.At);
    Start = Break.At + 2;
    AfterComma = true;
  }
  EndPhrase(Line.size());
  return Found;
}

// Lines longer than Columns broken after a comma between phrases, or
// between the words of a phrase that is longer still, each further part
// indented under the line's text.
QString BrokenAtCommas(const QString& Text, int Columns) {
  QStringList Lines;
  for (const QString& Line : Text.split('\n')) {
    if (Line.size() <= Columns) {
      Lines << Line;
      continue;
    }
    const qsizetype Indent = Line.size() - QString(Line).remove(QRegularExpression("^ +")).size() + kFactsIndent;
    QString Current;
    for (const TPiece& Piece : Pieces(Line, Columns - Indent - 1)) {
      const QString Joined = Current + (Piece.AfterComma ? ", " : " ") + Piece.Text;
      if (Current.isEmpty() || Joined.size() + 1 <= Columns) {
        Current = Current.isEmpty() ? Piece.Text : Joined;
        continue;
      }
      Lines << Current + (Piece.AfterComma ? "," : "");
      Current = QString(Indent, ' ') + Piece.Text;
    }
    Lines << Current;
  }
  return Lines.join('\n');
}

const char* UpName(TUpAxis Up) { return Up == TUpAxis::Y ? "Y" : "Z"; }

}  // namespace

QString TPreviewWindow::ShownPath(const std::string& Path) {
  const QString Full = Shown(Path);
  const QString Home = QDir::homePath();
  if (!Home.isEmpty() && Home != "/" && Full.startsWith(Home + "/")) return "~" + Full.mid(Home.size());
  return Shown(std::filesystem::path(Path).filename().string());
}

TPreviewWindow::TPreviewWindow(const std::string& Path, TExecutor& Executor, QWidget* Parent,
                               const TObjectChoice& Choice)
    : QWidget(Parent, Qt::Window), Path_(Path) {
  setObjectName("Preview");
  setAttribute(Qt::WA_DeleteOnClose);
  // Closing the main window ends the program, whatever previews are open.
  setAttribute(Qt::WA_QuitOnClose, false);
  setWindowTitle(Shown(std::filesystem::path(Path).filename().string()) + " - preview");

  View = new TMeshView(this);
  auto* Hint = new QLabel(
      "Drag: turn, middle or right drag: pan, wheel or + and -: zoom, arrows: turn, F: fit, U: up axis, "
      "W: wire frame, R: start view, Esc: close",
      this);
  Hint->setWordWrap(true);
  ViewFacts = new QLabel(this);
  Refusal = new QLabel(this);
  Refusal->setObjectName("Refusal");
  Refusal->setWordWrap(true);
  Refusal->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Refusal->setStyleSheet("color: #c03020");
  Facts = new QPlainTextEdit(this);
  Facts->setReadOnly(true);
  Facts->setLineWrapMode(QPlainTextEdit::NoWrap);
  Facts->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Objects = new QLabel(this);
  ObjectList = new QListWidget(this);
  ObjectList->setSelectionMode(QAbstractItemView::NoSelection);

  auto* Left = new QVBoxLayout;
  Left->addWidget(View, 1);
  Left->addWidget(Refusal);
  Left->addWidget(ViewFacts);
  Left->addWidget(Hint);
  auto* Right = new QVBoxLayout;
  Right->addWidget(Facts, 3);
  Right->addWidget(Objects);
  Right->addWidget(ObjectList, 1);
  auto* Layout = new QHBoxLayout(this);
  Layout->addLayout(Left, 1);
  Layout->addLayout(Right);

  ShowFacts(Executor);
  const TPreviewContent Content = ReadPreview(Path, Choice, Executor);
  if (Content.Failure.empty())
    View->SetMesh(Content.Mesh, Content.Up);
  else
    View->ShowMessage(WithShownPath(Content.Failure, Path));
  Refusal->setText(Content.Refusal.empty() ? QString()
                                           : "Converting it would fail: " + WithShownPath(Content.Refusal, Path));
  Refusal->setVisible(!Content.Refusal.empty());
  Objects->setText("Objects (the run writes " + ChoiceText(Choice) + "):");
  for (const TChoosable& Object : Content.Objects) {
    const bool Written = std::find(Content.Shown.begin(), Content.Shown.end(), Object.Number) != Content.Shown.end();
    auto* Item = new QListWidgetItem((Written ? "\u25B6 " : "   ") + ObjectLine(Object), ObjectList);
    QFont Font = Item->font();
    Font.setBold(Written);
    Item->setFont(Font);
    if (!Written) Item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
  }
  // One object leaves nothing to choose.
  Objects->setVisible(Content.Objects.size() > 1);
  ObjectList->setVisible(Content.Objects.size() > 1);
  connect(View, &TMeshView::ViewChanged, this, &TPreviewWindow::ShowViewFacts);
  ShowViewFacts();

  const QFontMetrics Metrics(font());
  const QSize Room = screen()->availableGeometry().size() * kMostOfTheScreen;
  resize(QSize(Facts->width() + kViewCharacters * Metrics.averageCharWidth(), kViewLines * Metrics.lineSpacing())
             .boundedTo(Room)
             .expandedTo(minimumSizeHint()));
  if (Parent) PlaceBeside(*Parent);
  View->setFocus();
}

// The facts with the file's path as the window shows it, in a panel as
// wide as their longest line where the screen has the room.
void TPreviewWindow::ShowFacts(TExecutor& Executor) {
  TFileInfo Info = DescribeFile(Path_, Executor);
  Info.Path = ShownPath(Path_).toStdString();
  const QFontMetrics Metrics(Facts->font());
  const int Frame = 2 * Facts->frameWidth() + int(Facts->document()->documentMargin()) * 2 +
                    Facts->verticalScrollBar()->sizeHint().width();
  const int ScreenColumns =
      (int(screen()->availableGeometry().width() * kFactsShare) - Frame) / std::max(1, Metrics.averageCharWidth());
  const QString Text = BrokenAtCommas(WithShownPath(FileInfoText(Info), Path_),
                                      std::max(kFactsFewestColumns, std::min(kFactsColumns, ScreenColumns)));
  Facts->setPlainText(Text);
  int Longest = 0;
  for (const QString& Line : Text.split('\n')) Longest = std::max(Longest, Metrics.horizontalAdvance(Line));
  Facts->setFixedWidth(Longest + Frame);
}

void TPreviewWindow::ShowViewFacts() {
  ViewFacts->setText(QString("%1 up, %2 shading, %3 triangles")
                         .arg(UpName(View->UpAxis()))
                         .arg(View->Smooth() ? "smooth" : "flat")
                         .arg(View->TriangleCount()));
}

void TPreviewWindow::PlaceBeside(const QWidget& Main) {
  const QScreen* Screen = Main.screen();
  if (!Screen) return;
  // The window manager frames this window as it framed the main one.
  const QMargins Margins(Main.geometry().left() - Main.frameGeometry().left(),
                         Main.geometry().top() - Main.frameGeometry().top(),
                         Main.frameGeometry().right() - Main.geometry().right(),
                         Main.frameGeometry().bottom() - Main.geometry().bottom());
  int Opened = 0;
  for (const TPreviewWindow* Other : Main.findChildren<TPreviewWindow*>(Qt::FindDirectChildrenOnly))
    Opened += Other != this && Other->isVisible();
  const int Narrowest =
      std::max(minimumSizeHint().width(), int(width() * kNarrowest)) + Margins.left() + Margins.right();
  const QRect Frame =
      PreviewFrame(Main.frameGeometry(), size().grownBy(Margins), Narrowest, Opened, Screen->availableGeometry());
  setGeometry(Frame.marginsRemoved(Margins));
}

void TPreviewWindow::keyPressEvent(QKeyEvent* Event) {
  if ((Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) ||
      (Event->key() == Qt::Key_W && Event->modifiers() == Qt::ControlModifier)) {
    close();
    return;
  }
  QWidget::keyPressEvent(Event);
}

}  // namespace meshferry
