#include "convert/Directions.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <new>
#include <string_view>
#include <utility>

#include "convert/AseToXm.h"
#include "convert/GltfDirections.h"
#include "convert/ObjDirections.h"
#include "convert/XmToAse.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/FileNames.h"
#include "platform/ShownName.h"

namespace meshferry {

namespace {

// The window's job of the rows that have no job of their own name.
template <std::size_t Row>
void RunWindowJob(const std::string& SourceFolder, const std::string& FileName, const std::string& TargetFolder,
                  TJobHost& Host);

const TDirection kDirections[kDirectionCount] = {
    {kModeXmToAse, "*.xm", "*.ase", "xm2ase", "Convert XM mesh files to ASE scene text", "XM", 3, ".ase", nullptr,
     &LoadXmSource, &ConvertXmToAse, false},
    {kModeAseToXm, "*.ase", "*.xm", "ase2xm",
     "Convert ASE scene files to XM mesh files: the first top-level geometry object, one chosen, or all merged",
     "ASE", 4, ".xm", nullptr, &LoadAseSource, &ConvertAseToXm, true},
    {kModeXmToGltf, "*.xm", "*.glb;*.gltf", "xm2gltf",
     "Convert XM mesh files to glTF 2.0: one binary .glb each, or a .gltf with its buffer in a .bin beside it", "XM", 0,
     ".glb", ".gltf", &LoadXmForGltf, &RunWindowJob<kXmToGltfRow>, false},
    {kModeGltfToXm, "*.glb;*.gltf", "*.xm", "gltf2xm",
     "Convert glTF 2.0 files (.glb, .gltf) to XM mesh files: the first object, one chosen, or all merged", "glTF",
     0, ".xm", nullptr, &LoadGltfSource, &RunWindowJob<kGltfToXmRow>, true},
    {kModeXmToObj, "*.xm", "*.obj", "xm2obj", "Convert XM mesh files to OBJ text, without a material file", "XM", 0,
     ".obj", nullptr, &LoadXmForObj, &RunWindowJob<kXmToObjRow>, false},
    {kModeObjToXm, "*.obj", "*.xm", "obj2xm",
     "Convert OBJ files to XM mesh files: the first object, one chosen, or all merged", "OBJ", 0, ".xm", nullptr,
     &LoadObjSource, &RunWindowJob<kObjToXmRow>, true},
};

template <std::size_t Row>
void RunWindowJob(const std::string& SourceFolder, const std::string& FileName, const std::string& TargetFolder,
                  TJobHost& Host) {
  RunJob(kDirections[Row], SourceFolder, FileName, TargetFolder, Host, TRecordHome::ProcessWide);
}

// The length of the extension of FileName that one of Mask's "*.ext"
// patterns matches, the dot included; 0 when none does.
std::size_t MatchedExtension(std::string_view FileName, std::string_view Mask) {
  const auto SameLetters = [](std::string_view A, std::string_view B) {
    return std::equal(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
      return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
    });
  };
  std::size_t Longest = 0;
  while (!Mask.empty()) {
    const std::size_t Semicolon = std::min(Mask.find(';'), Mask.size());
    std::string_view Pattern = Mask.substr(0, Semicolon);
    if (Pattern.starts_with("*")) Pattern.remove_prefix(1);
    if (Pattern.size() < FileName.size() && SameLetters(FileName.substr(FileName.size() - Pattern.size()), Pattern))
      Longest = std::max(Longest, Pattern.size());
    Mask.remove_prefix(std::min(Semicolon + 1, Mask.size()));
  }
  return Longest;
}

}  // namespace

std::span<const TDirection> Directions() { return kDirections; }

const TDirection* DirectionOfMode(const std::string& Text) {
  for (const TDirection& Direction : kDirections)
    if (Text == Direction.ModeText) return &Direction;
  return nullptr;
}

const TDirection* DirectionOfSource(const std::string& FileName) {
  for (const TDirection& Direction : kDirections)
    if (MatchesMask(FileName, Direction.SourceMask)) return &Direction;
  return nullptr;
}

TBatchJobs DefaultJobs() {
  TBatchJobs Jobs{};
  for (std::size_t Row = 0; Row < kDirectionCount; ++Row) Jobs[Row] = Directions()[Row].Job;
  return Jobs;
}

namespace {

template <std::size_t Row>
void RunJobOwningItsRecords(const std::string& SourceFolder, const std::string& FileName,
                            const std::string& TargetFolder, TJobHost& Host) {
  RunJob(Directions()[Row], SourceFolder, FileName, TargetFolder, Host, TRecordHome::OwnedByJob);
}

template <std::size_t... Rows>
TBatchJobs OwningJobs(std::index_sequence<Rows...>) {
  return {&RunJobOwningItsRecords<Rows>...};
}

}  // namespace

TBatchJobs JobsOwningTheirRecords() { return OwningJobs(std::make_index_sequence<kDirectionCount>()); }

namespace {

// FileName less the source's extension, with Extension instead.
std::string NameWithExtension(const TDirection& Direction, const std::string& FileName, const char* Extension) {
  if (Direction.SourceExtension == 0)
    return FileName.substr(0, FileName.size() - MatchedExtension(FileName, Direction.SourceMask)) + Extension;
  const std::size_t Cut = Direction.SourceExtension;
  return (FileName.size() < Cut ? FileName : FileName.substr(0, FileName.size() - Cut)) + Extension;
}

}  // namespace

std::string TargetNameOf(const TDirection& Direction, const std::string& FileName) {
  return NameWithExtension(Direction, FileName, Direction.TargetExtension);
}

std::string TargetNameOf(const TDirection& Direction, const std::string& FileName, const TJobOptions& Options) {
  const bool Separate = Options.SeparateGltf && Direction.SeparateExtension;
  return NameWithExtension(Direction, FileName, Separate ? Direction.SeparateExtension : Direction.TargetExtension);
}

namespace {

// How a status line names Name in Folder: by the name alone, or by the path
// as the user gave it, where a name given without a folder has the folder
// "." (SplitPath).
std::string NameInStatus(const std::string& Folder, const std::string& Name, bool WithFolder) {
  return ShownName(!WithFolder || Folder == "." ? WithNativeSeparators(Name) : JoinPath(Folder, Name));
}

// The companion of an output, before the output that names it: asked about
// as a file of its own, so a No to either keeps both as they were.
bool SaveCompanion(const TLoadedSource& Source, const std::string& TargetFolder, const std::string& Name,
                   const TJobOptions& Options, TJobHost& Host) {
  const std::string Path = JoinPath(TargetFolder, Name);
  const TOutputPath Where(TargetFolder, Name, Options.ConfineOutputs);
  return SaveAfterAsking(Path, Host, [&](const TReplaceQuestion& Question) {
    return Host.CommitOutput(Source.MakeCompanion(Where), Path, Question.Agreed);
  });
}

// Passes the bytes a load has read in on to the host while it reads, so a
// bar moves within a large file. Told on the reading threads: one of them
// at a time tells the host, each count larger than the last, at most every
// kInterval after the first; a file in the cache, read in a moment, costs
// the host a call or two.
class TJobReadProgress final : public TReadProgress {
 public:
  explicit TJobReadProgress(TJobHost& Host) : Host_(Host) {}

  void Arrived(std::uint64_t Count) override {
    Read_.fetch_add(Count, std::memory_order_relaxed);
    // Whoever is telling now tells these bytes too, or the next one does.
    const std::unique_lock Lock(Telling_, std::try_to_lock);
    if (!Lock.owns_lock()) return;
    const auto Now = std::chrono::steady_clock::now();
    const std::uint64_t Read = Read_.load(std::memory_order_relaxed);
    if (Read <= Told_ || (Told_ > 0 && Now - ToldAt_ < kInterval)) return;
    Told_ = Read;
    ToldAt_ = Now;
    Host_.ReportProgress(Read);
  }

 private:
  static constexpr std::chrono::milliseconds kInterval{50};
  TJobHost& Host_;
  std::atomic<std::uint64_t> Read_{0};
  std::mutex Telling_;
  std::uint64_t Told_ = 0;
  std::chrono::steady_clock::time_point ToldAt_;
};

bool RunJobSteps(const TDirection& Direction, const std::string& SourceFolder, const std::string& FileName,
                 const std::string& TargetFolder, TJobHost& Host, TRecordHome Home) {
  TJobReadProgress ReadProgress(Host);
  TJobOptions Options = Host.JobOptions();
  Options.Progress = &ReadProgress;
  const std::string SourcePath = JoinPath(SourceFolder, FileName);
  const std::unique_ptr<TLoadedSource> Source = Direction.Load(SourcePath, Home, Options);
  // Loaded, the source has been read whole, however it was read (a small
  // file in one go tells nothing on the way), before its output is written.
  Host.ReportProgress(RegularFileSize(SourcePath));
  const std::string SourceShown = NameInStatus(SourceFolder, FileName, Options.NamesWithFolders);
  Host.SetStatusText(SourceShown + " Loaded");
  const std::string OutputName = TargetNameOf(Direction, FileName, Options);
  const std::string OutputPath = JoinPath(TargetFolder, OutputName);
  const TOutputPath Where(TargetFolder, OutputName, Options.ConfineOutputs);
  const std::string CompanionName = Source->CompanionName(OutputName);
  const bool Saved = SaveAfterAsking(OutputPath, Host, [&](const TReplaceQuestion& Question) {
    if (!CompanionName.empty() && !SaveCompanion(*Source, TargetFolder, CompanionName, Options, Host)) return false;
    return Host.CommitOutput(Source->Make(Where), OutputPath, Question.Agreed);
  });
  const std::string OutputShown = NameInStatus(TargetFolder, OutputName, Options.NamesWithFolders);
  Host.ReportSaved(SourceShown, OutputShown, Saved, Source->LeftOut());
  if (Saved)
    for (const std::string& Fault : Source->Faults())
      Host.ReportFault(SourceShown, SavedStatusText(OutputShown, true), Fault);
  Host.RefreshTargetList();
  return Saved;
}

}  // namespace

bool RunJob(const TDirection& Direction, const std::string& SourceFolder, const std::string& FileName,
            const std::string& TargetFolder, TJobHost& Host, TRecordHome Home) {
  try {
    return RunJobSteps(Direction, SourceFolder, FileName, TargetFolder, Host, Home);
  } catch (const std::bad_alloc&) {
    // Wherever memory ran out, the failure is "Out of memory", not an
    // escaping std::bad_alloc.
    throw Error(kOutOfMemory);
  }
}

}  // namespace meshferry
