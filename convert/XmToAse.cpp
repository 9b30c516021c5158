#include "convert/XmToAse.h"

#include <cmath>

#include "ase/AseWriter.h"
#include "convert/XmSource.h"
#include "xm/XmReader.h"

namespace meshferry {

namespace {

// The writer's options for a job: its formatting on the job's executor.
TAseWriterOptions WriterOptions(const TJobOptions& Options) {
  TAseWriterOptions Writer;
  Writer.Executor = Options.Executor;
  return Writer;
}

bool IsFinite(const XmPlainVertex& V) { return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z); }
bool IsFinite(const XmTexturedVertex& V) {
  return std::isfinite(V.X) && std::isfinite(V.Y) && std::isfinite(V.Z) && std::isfinite(V.U) && std::isfinite(V.V);
}

// The ASE text holds such a value as NAN or INF, as it must, but no ASE
// reader takes those for numbers: the file will not convert back.
template <class Vertex>
void FindNotFinite(const std::vector<Vertex>& Vertices, std::vector<std::string>& Faults) {
  std::size_t Count = 0, First = 0;
  for (std::size_t I = 0; I < Vertices.size(); ++I)
    if (!IsFinite(Vertices[I]) && Count++ == 0) First = I;
  if (Count == 0) return;
  Faults.push_back(std::to_string(Count) + " of the " + std::to_string(Vertices.size()) + " vertices " +
                   (Count == 1 ? "has" : "have") + " a coordinate that is not a finite number (the first: vertex " +
                   std::to_string(First) + "), written as NAN or INF; the ASE file will not convert back to XM");
}

// A loaded XM mesh: CurrentMesh, or one the job owns.
class TLoadedXm final : public TLoadedXmMesh {
 public:
  TLoadedXm(const std::string& Path, TRecordHome Home, const TJobOptions& Options)
      : TLoadedXmMesh(Path, Home), Writer_(WriterOptions(Options)) {}
  std::unique_ptr<TAtomicOutputFile> Make(const TOutputPath& Path) const override {
    return MakeAseFile(Path, Mesh(), Writer_);
  }
  std::vector<std::string> Faults() const override {
    std::vector<std::string> Faults;
    if (Mesh().Header.VertexStride == kTexturedStride)
      FindNotFinite(Mesh().TexturedVertices, Faults);
    else
      FindNotFinite(Mesh().PlainVertices, Faults);
    return Faults;
  }

 private:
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
