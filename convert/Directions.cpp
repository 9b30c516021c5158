#include "convert/Directions.h"

#include <new>
#include <utility>

#include "convert/AseToXm.h"
#include "convert/XmToAse.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "platform/ShownName.h"

namespace meshferry {

namespace {

const TDirection kDirections[kDirectionCount] = {
    {kModeXmToAse, "*.xm", "*.ase", "xm2ase", "Convert XM mesh files to ASE scene text", 3, ".ase", &LoadXmSource,
     &ConvertXmToAse, false},
    {kModeAseToXm, "*.ase", "*.xm", "ase2xm",
     "Convert ASE scene files to XM mesh files: the first top-level geometry object, one chosen, or all merged",
     4, ".xm", &LoadAseSource, &ConvertAseToXm, true},
};

}  // namespace

std::span<const TDirection> Directions() { return kDirections; }

const TDirection* DirectionOfMode(const std::string& Text) {
  for (const TDirection& Direction : kDirections)
    if (Text == Direction.ModeText) return &Direction;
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

std::string TargetNameOf(const TDirection& Direction, const std::string& FileName) {
  const std::size_t Cut = Direction.SourceExtension;
  return (FileName.size() < Cut ? FileName : FileName.substr(0, FileName.size() - Cut)) + Direction.TargetExtension;
}

namespace {

// How a status line names Name in Folder: by the name alone, or by the path
// as the user gave it, where a name given without a folder has the folder
// "." (SplitPath).
std::string NameInStatus(const std::string& Folder, const std::string& Name, bool WithFolder) {
  return ShownName(!WithFolder || Folder == "." ? Name : JoinPath(Folder, Name));
}

bool RunJobSteps(const TDirection& Direction, const std::string& SourceFolder, const std::string& FileName,
                 const std::string& TargetFolder, TJobHost& Host, TRecordHome Home) {
  const TJobOptions Options = Host.JobOptions();
  const std::unique_ptr<TLoadedSource> Source = Direction.Load(JoinPath(SourceFolder, FileName), Home, Options);
  const std::string SourceShown = NameInStatus(SourceFolder, FileName, Options.NamesWithFolders);
  Host.SetStatusText(SourceShown + " Loaded");
  const std::string OutputName = TargetNameOf(Direction, FileName);
  const std::string OutputPath = JoinPath(TargetFolder, OutputName);
  const TOutputPath Where(TargetFolder, OutputName, Host.JobOptions().ConfineOutputs);
  const bool Saved = SaveAfterAsking(OutputPath, Host, [&](const TReplaceQuestion& Question) {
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
