#include "convert/ObjDirections.h"

#include <algorithm>

#include "convert/XmSource.h"
#include "obj/ObjToXm.h"
#include "obj/ObjWriter.h"
#include "platform/Path.h"
#include "xm/XmWriter.h"

namespace meshferry {

namespace {

// How many of the vertices carry Attrib bytes other than the XM writer's.
template <class Vertex>
std::size_t OwnAttribCount(const std::vector<Vertex>& Vertices, std::size_t Count) {
  std::size_t Own = 0;
  for (std::size_t I = 0; I < Count && I < Vertices.size(); ++I) Own += Vertices[I].Attrib != kWrittenAttrib;
  return Own;
}

class TLoadedXmForObj final : public TLoadedXmMesh {
 public:
  using TLoadedXmMesh::TLoadedXmMesh;
  std::unique_ptr<TAtomicOutputFile> Make(const TOutputPath& Path) const override {
    // The object is named after the file: "ship" for "out/ship.obj".
    return MakeObjFile(Path, Mesh(), NameStem(Path.Shown));
  }
  std::string LeftOut() const override {
    const std::string Attrib = LeftOutAttrib(), Partial = LeftOutPartialTriangle();
    if (Attrib.empty() || Partial.empty()) return Attrib + Partial;
    return Attrib + "; " + Partial;
  }

 private:
  // OBJ has no place for Attrib bytes: obj2xm writes the XM writer's.
  std::string LeftOutAttrib() const {
    const xmmesh& M = Mesh();
    const auto Count = static_cast<std::size_t>(std::max(M.Header.VertexCount, 0));
    const std::size_t Own = M.Header.VertexStride == kTexturedStride ? OwnAttribCount(M.TexturedVertices, Count)
                                                                     : OwnAttribCount(M.PlainVertices, Count);
    if (Own == 0) return {};
    return "OBJ cannot hold the Attrib bytes of " + std::to_string(Own) + " of the " + std::to_string(Count) +
           " vertices (obj2xm writes 00 F8 1F 00 for them); xm2gltf keeps them";
  }

  // The indices after the last whole triangle make no face, so no "f" line
  // holds them; the user is told rather than finding them gone.
  std::string LeftOutPartialTriangle() const {
    const int Partial = std::max(Mesh().Header.IndexCount, 0) % 3;
    if (Partial == 0) return {};
    return "OBJ cannot hold the last " + std::to_string(Partial) +
           (Partial == 1 ? " index, which makes no whole triangle; xm2gltf keeps it"
                         : " indices, which make no whole triangle; xm2gltf keeps them");
  }
};

class TLoadedObj final : public TLoadedSource {
 public:
  TLoadedObj(const std::string& Path, const TJobOptions& Options)
      : Document_(LoadObjFile(Path, *Options.Executor, Options.Progress)),
        Choice_(Options.Object),
        Chosen_(ChosenNumbers(ObjChoosables(Document_), Choice_, 0, ObjChoiceWords())) {}
  std::unique_ptr<TAtomicOutputFile> Make(const TOutputPath& Path) const override {
    if (Choice_.Kind == TObjectChoice::TKind::Merge) return MakeXmFile(Path, BuildMergedObjXmMesh(Document_));
    return MakeXmFile(Path, BuildObjXmMesh(Document_, Chosen_.front()));
  }
  std::string LeftOut() const override { return LeftOutText(ObjChoosables(Document_), Choice_, 0, ObjChoiceWords()); }

 private:
  TObjDocument Document_;
  TObjectChoice Choice_;
  std::vector<std::size_t> Chosen_;
};

}  // namespace

std::vector<TChoosable> ObjChoosables(const TObjDocument& Document) {
  std::vector<TChoosable> Objects;
  for (std::size_t Number = 0; Number < Document.Objects.size(); ++Number)
    Objects.push_back({Number, Document.Objects[Number].Name, {}});
  return Objects;
}

TChoiceWords ObjChoiceWords() { return {"object", "file", "it has no face, no vertex and no \"o\" or \"g\" line"}; }

std::unique_ptr<TLoadedSource> LoadXmForObj(const std::string& Path, TRecordHome Home, const TJobOptions&) {
  return std::make_unique<TLoadedXmForObj>(Path, Home);
}

std::unique_ptr<TLoadedSource> LoadObjSource(const std::string& Path, TRecordHome, const TJobOptions& Options) {
  // An OBJ document is the job's own in either home: no host keeps one.
  return std::make_unique<TLoadedObj>(Path, Options);
}

}  // namespace meshferry
