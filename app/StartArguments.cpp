#include "app/StartArguments.h"

#include <QStatusBar>
#include <QString>
#include <exception>
#include <filesystem>
#include <ostream>
#include <system_error>

#include "app/FileControls.h"
#include "app/Unit1.h"

namespace meshferry {

namespace {

namespace fs = std::filesystem;

constexpr const char* kProgramName = "meshferry-gui";

constexpr const char* kUsage =
    "meshferry-gui: the window of the batch converter between XM meshes and ASE scenes, glTF and OBJ files\n"
    "Usage: meshferry-gui [OPTIONS] [FILE... | FOLDER]\n"
    "\n"
    "Opens the window on FOLDER, or on the folder of the FILEs with them selected\n"
    "and the mode set from their extension; with neither, on the current folder.\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n"
    "  --version                   Display program version information and exit\n"
    "Qt's own options (such as -platform NAME and -style NAME) are accepted too.\n";

bool IsOption(const std::string& Word) { return Word.size() > 1 && Word[0] == '-'; }

// Absolute, symbolic links resolved as far as the path exists, without a
// trailing "/" except for the root: the form the folder tree shows.
// A path that cannot be looked into (no permission on a folder above it)
// stays as given, made absolute: the folder tree then reports it.
fs::path ShownForm(const fs::path& Path) {
  std::error_code Failure;
  fs::path Shown = fs::absolute(Path, Failure);
  if (Failure) Shown = Path;
  if (fs::path Resolved = fs::weakly_canonical(Shown, Failure); !Failure) Shown = Resolved;
  if (!Shown.has_filename() && Shown != Shown.root_path()) Shown = Shown.parent_path();
  return Shown;
}

// No exception where the path cannot be looked into: that is not a folder.
bool IsFolder(const fs::path& Path) {
  std::error_code Failure;
  return fs::is_directory(Path, Failure);
}

// The row of Name in the list, or -1.
int ListedRow(const TFileListBox& List, const std::string& Name) {
  const std::vector<TBatchItem> Items = List.Items();
  for (std::size_t Row = 0; Row < Items.size(); ++Row)
    if (Items[Row].FileName == Name) return static_cast<int>(Row);
  return -1;
}

// Both sides on Folder, so what is converted lands beside its source. A
// folder that cannot be read goes where the trees report theirs.
bool ShowFolderOnBothSides(TForm1& Form, const std::string& Folder) {
  try {
    Form.DirectoryListBox1->SetDirectory(Folder);
    Form.DirectoryListBox2->SetDirectory(Folder);
    return true;
  } catch (const std::exception& Failure) {
    emit Form.DirectoryListBox1->Failed(QString::fromStdString(Failure.what()));
    return false;
  }
}

// The first mode under which the source list shows Name. The window's own
// masks decide, so this follows whatever modes the box offers; a name that
// no mode lists leaves the mode as it was.
void ChooseModeListing(TForm1& Form, const std::string& Name) {
  const int Start = Form.ComboBox1->currentIndex();
  for (int Index = 0; Index < Form.ComboBox1->count(); ++Index) {
    Form.ComboBox1->setCurrentIndex(Index);
    if (ListedRow(*Form.FileListBox1, Name) >= 0) return;
  }
  Form.ComboBox1->setCurrentIndex(Start);
}

std::string Joined(const std::vector<std::string>& Words) {
  std::string Text;
  for (const std::string& Word : Words) Text += (Text.empty() ? "" : ", ") + Word;
  return Text;
}

}  // namespace

TStartArguments ParseStartArguments(int Count, const char* const* Arguments) {
  TStartArguments Parsed;
  bool OptionsEnded = false;
  for (int I = 0; I < Count; ++I) {
    const std::string Word = Arguments[I];
    if (OptionsEnded || !IsOption(Word)) {
      Parsed.Paths.push_back(Word);
    } else if (Word == "--") {
      OptionsEnded = true;
    } else if (Word == "-h" || Word == "--help") {
      return {TStartArguments::TKind::Help, {}, {}};
    } else if (Word == "--version") {
      return {TStartArguments::TKind::Version, {}, {}};
    } else {
      return {TStartArguments::TKind::UsageError, {}, "unknown option " + Word};
    }
  }
  return Parsed;
}

std::optional<int> AnswerOnConsole(const TStartArguments& Arguments, std::ostream& Out,
                                   std::ostream& Err) {
  switch (Arguments.Kind) {
    case TStartArguments::TKind::Open:
      return std::nullopt;
    case TStartArguments::TKind::Help:
      Out << kUsage;
      return 0;
    case TStartArguments::TKind::Version:
      Out << kProgramName << " " << MESHFERRY_VERSION << "\n";
      return 0;
    case TStartArguments::TKind::UsageError:
      break;
  }
  Err << kProgramName << ": " << Arguments.Problem << "\nRun with --help for more information.\n";
  return 2;
}

void OpenOnPaths(TForm1& Form, const std::vector<std::string>& Paths) {
  if (Paths.empty()) return;
  const fs::path First = ShownForm(Paths.front());
  const fs::path Folder = IsFolder(First) ? First : First.parent_path();
  if (!ShowFolderOnBothSides(Form, Folder.string())) return;

  struct TWanted {
    std::string Name;   // as the list shows it
    std::string Given;  // as the user gave it, for the status text
  };
  std::vector<TWanted> Wanted;
  std::vector<std::string> NotListed;
  for (const std::string& Path : Paths) {
    const fs::path Shown = ShownForm(Path);
    if (Shown == Folder) continue;
    if (Shown.parent_path() == Folder && !IsFolder(Shown))
      Wanted.push_back({Shown.filename().string(), Path});
    else
      NotListed.push_back(Path);
  }
  if (!Wanted.empty()) ChooseModeListing(Form, Wanted.front().Name);

  TFileListBox& List = *Form.FileListBox1;
  bool CurrentSet = false;
  for (const TWanted& File : Wanted) {
    const int Row = ListedRow(List, File.Name);
    if (Row < 0) {
      NotListed.push_back(File.Given);
      continue;
    }
    QListWidgetItem* Item = List.item(Row);
    if (!CurrentSet) {
      // The first file given is where the keyboard goes on; making it
      // current must not take the selection from the others.
      List.setCurrentItem(Item, QItemSelectionModel::NoUpdate);
      List.scrollToItem(Item);
      CurrentSet = true;
    }
    Item->setSelected(true);
  }
  if (!NotListed.empty())
    Form.StatusBar1->showMessage(QString::fromStdString("Not listed here: " + Joined(NotListed)));
}

}  // namespace meshferry
