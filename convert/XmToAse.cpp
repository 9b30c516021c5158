#include "convert/XmToAse.h"

#include "ase/AseWriter.h"
#include "xm/XmReader.h"

namespace meshferry {

namespace {

// A loaded XM mesh: CurrentMesh, or one the job owns.
class TLoadedXm final : public TLoadedSource {
 public:
  TLoadedXm(const std::string& Path, TRecordHome Home)
      : Mesh_(Home == TRecordHome::ProcessWide ? CurrentMesh : Owned_) {
    openxm(Path, Mesh_);
  }
  std::unique_ptr<TAtomicOutputFile> Make(const std::string& Path) const override {
    return MakeAseFile(Path, Mesh_);
  }

 private:
  xmmesh Owned_;
  xmmesh& Mesh_;
};

}  // namespace

bool SaveasASEfile(const std::string& Path, const xmmesh& Mesh, TJobHost& Host) {
  return SaveAfterAsking(Path, Host,
                         [&](const TReplaceQuestion& Question) { return WriteAseFile(Path, Mesh, Question); });
}

std::unique_ptr<TLoadedSource> LoadXmSource(const std::string& Path, TRecordHome Home,
                                            const TJobOptions&) {
  // An XM file holds one mesh: there is nothing to choose.
  return std::make_unique<TLoadedXm>(Path, Home);
}

void ConvertXmToAse(const std::string& SourceFolder, const std::string& FileName,
                    const std::string& TargetFolder, TJobHost& Host) {
  RunJob(Directions()[kXmToAseRow], SourceFolder, FileName, TargetFolder, Host, TRecordHome::ProcessWide);
}

}  // namespace meshferry
