#include "convert/XmToAse.h"

#include "ase/AseWriter.h"
#include "xm/XmReader.h"

namespace meshferry {

namespace {

// The writer's options for a job: its formatting on the job's executor.
TAseWriterOptions WriterOptions(const TJobOptions& Options) {
  TAseWriterOptions Writer;
  Writer.Executor = Options.Executor;
  return Writer;
}

// A loaded XM mesh: CurrentMesh, or one the job owns.
class TLoadedXm final : public TLoadedSource {
 public:
  TLoadedXm(const std::string& Path, TRecordHome Home, const TJobOptions& Options)
      : Mesh_(Home == TRecordHome::ProcessWide ? CurrentMesh : Owned_), Writer_(WriterOptions(Options)) {
    openxm(Path, Mesh_);
  }
  std::unique_ptr<TAtomicOutputFile> Make(const TOutputPath& Path) const override {
    return MakeAseFile(Path, Mesh_, Writer_);
  }

 private:
  xmmesh Owned_;
  xmmesh& Mesh_;
  TAseWriterOptions Writer_;
};

}  // namespace

bool SaveasASEfile(const std::string& Path, const xmmesh& Mesh, TJobHost& Host) {
  const TAseWriterOptions Writer = WriterOptions(Host.JobOptions());
  return SaveAfterAsking(
      Path, Host, [&](const TReplaceQuestion& Question) { return WriteAseFile(Path, Mesh, Question, Writer); });
}

std::unique_ptr<TLoadedSource> LoadXmSource(const std::string& Path, TRecordHome Home,
                                            const TJobOptions& Options) {
  // An XM file holds one mesh: there is nothing to choose.
  return std::make_unique<TLoadedXm>(Path, Home, Options);
}

void ConvertXmToAse(const std::string& SourceFolder, const std::string& FileName,
                    const std::string& TargetFolder, TJobHost& Host) {
  RunJob(Directions()[kXmToAseRow], SourceFolder, FileName, TargetFolder, Host, TRecordHome::ProcessWide);
}

}  // namespace meshferry
