#pragma once
// The directions the program converts in, one row each: everything the
// window, the command line and the batch run need to know of a direction.
// Adding a direction means adding a row here and its load and save.

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "convert/JobHost.h"
#include "platform/File.h"

namespace meshferry {

inline constexpr const char* kModeXmToAse = "XM to ASE";
inline constexpr const char* kModeAseToXm = "ASE to XM";
inline constexpr const char* kModeXmToGltf = "XM to glTF";
inline constexpr const char* kModeGltfToXm = "glTF to XM";
inline constexpr const char* kModeXmToObj = "XM to OBJ";
inline constexpr const char* kModeObjToXm = "OBJ to XM";

// A source file as one job loaded it, ready to be written in the target
// format.
class TLoadedSource {
 public:
  virtual ~TLoadedSource() = default;
  // Checks what the target format needs of it and makes the file for Path,
  // whole but not yet in place (CommitFile puts it there).
  virtual std::unique_ptr<TAtomicOutputFile> Make(const TOutputPath& Path) const = 0;
  // What the saved file leaves out of the source, in words for the user;
  // empty when nothing.
  virtual std::string LeftOut() const { return {}; }
  // What the saved file holds of the source's faults, each a sentence for
  // the user; none when nothing. Asked after Make.
  virtual std::vector<std::string> Faults() const { return {}; }
  // The name of a second file the output needs beside it (the buffer of a
  // separate glTF file), made for OutputName; empty when none. The pair is
  // one output: the companion is put in place first, under the same
  // overwrite rules, and the output only once it is.
  virtual std::string CompanionName(const std::string& OutputName) const {
    (void)OutputName;
    return {};
  }
  // The companion file for Path, whole but not yet in place.
  virtual std::unique_ptr<TAtomicOutputFile> MakeCompanion(const TOutputPath& Path) const {
    (void)Path;
    return nullptr;
  }
};

// Where a load keeps its records. The window runs one job at a time in the
// process-wide CurrentMesh or CurrentDocument; jobs that run side by side
// each keep their own, so they share nothing.
enum class TRecordHome { ProcessWide, OwnedByJob };

// Loads the file at Path for a save with Options; a failure raises with its
// message.
using TLoad = std::unique_ptr<TLoadedSource> (*)(const std::string& Path, TRecordHome Home,
                                                 const TJobOptions& Options);

// One job per direction, as the batch run calls it; tests may swap in their own.
using TJob = void (*)(const std::string& SourceFolder, const std::string& FileName,
                      const std::string& TargetFolder, TJobHost& Host);

struct TDirection {
  const char* ModeText;           // the mode box's text, compared exactly
  const char* SourceMask;         // the source list's mask ("*.glb;*.gltf": either)
  const char* TargetMask;         // the target list's mask
  const char* Subcommand;         // the command line's name for it
  const char* Help;               // the command line's description of it
  const char* SourceFormat;       // how messages name the source format: "No glTF files found"
  std::size_t SourceExtension;    // characters the output name cuts off; 0: the extension SourceMask matches
  const char* TargetExtension;    // and what it appends instead
  const char* SeparateExtension;  // the extension with TJobOptions::SeparateGltf; null when it has none
  TLoad Load;
  TJob Job;                       // the job the window runs
  bool ChoosesObjects;            // reads TJobOptions::Object (--object, --merge)
};

// The rows, in the order the mode box lists them.
std::span<const TDirection> Directions();
inline constexpr std::size_t kDirectionCount = 6;
// Where each row is, for the jobs that name their own.
inline constexpr std::size_t kXmToAseRow = 0;
inline constexpr std::size_t kAseToXmRow = 1;
inline constexpr std::size_t kXmToGltfRow = 2;
inline constexpr std::size_t kGltfToXmRow = 3;
inline constexpr std::size_t kXmToObjRow = 4;
inline constexpr std::size_t kObjToXmRow = 5;

// The job of each row of Directions(), in the same order.
using TBatchJobs = std::array<TJob, kDirectionCount>;

// The jobs of the directions as the window runs them, one at a time: each
// loads into the process-wide CurrentMesh or CurrentDocument.
TBatchJobs DefaultJobs();
// The same jobs keeping their records to themselves, for jobs that run side
// by side.
TBatchJobs JobsOwningTheirRecords();

// The row whose mode text equals Text exactly, or null.
const TDirection* DirectionOfMode(const std::string& Text);

// The row a file of this name is converted by when no direction is given
// (files dropped on the program): the first whose source mask matches it,
// so an XM file goes to ASE; null when none does.
const TDirection* DirectionOfSource(const std::string& FileName);

// The output file's name: FileName less its extension with the target
// extension. A row with a fixed cut keeps names shorter than it whole; a row
// that cuts by its mask ("*.glb;*.gltf") cuts the extension a pattern
// matches, in any letter case, and keeps a name that matches none whole.
// With Options' SeparateGltf, the row's separate extension instead.
std::string TargetNameOf(const TDirection& Direction, const std::string& FileName);
std::string TargetNameOf(const TDirection& Direction, const std::string& FileName, const TJobOptions& Options);

// The job of every direction, written once: load with the host's options,
// "<name> Loaded", ask before replacing a file, save, "<target> Saved" (or
// "Skipped") and the host's warning of what the output left out, refresh the
// target list. A failure raises and leaves the target as it was.
// Returns true when the file was saved, false when it was kept.
bool RunJob(const TDirection& Direction, const std::string& SourceFolder, const std::string& FileName,
            const std::string& TargetFolder, TJobHost& Host, TRecordHome Home);

// Asks Host before a file at Path is replaced: once before anything is
// made, and again should a file appear there while the output is made.
// Runs SaveFile(Question) unless the first answer is No. Returns false when
// declined (nothing written, the file there kept).
template <class Save>
bool SaveAfterAsking(const std::string& Path, TJobHost& Host, Save&& SaveFile) {
  const bool Exists = FileExists(Path);
  if (Exists && !Host.ConfirmOverwrite(Path)) return false;
  return SaveFile(TReplaceQuestion{Exists, [&Host, &Path] { return Host.ConfirmOverwrite(Path); }});
}

}  // namespace meshferry
