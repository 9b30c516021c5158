/*
 * Each direction is a loaded source: the constructor reads the input, and the const Make methods
 * later build outputs from what it holds. For glTF to XM the object choice is settled during the
 * load, so a missing object raises before an output is made.
 */
#include "convert/GltfDirections.h"

#include "convert/XmSource.h"
#include "gltf/GltfWriter.h"
#include "xm/XmWriter.h"

namespace meshferry {

namespace {

class TLoadedXmForGltf final : public TLoadedXmMesh {
 public:
  TLoadedXmForGltf(const std::string& Path, TRecordHome Home, const TJobOptions& Options)
      : TLoadedXmMesh(Path, Home), Separate_(Options.SeparateGltf) {}
  std::unique_ptr<TAtomicOutputFile> Make(const TOutputPath& Path) const override {
    if (!Separate_) return MakeGlbFile(Path, Mesh());
    // The JSON is given the bare name of the .bin, without its folder. CompanionName derives the
    // name the same way, and the two must keep matching.
    return MakeGltfJsonFile(Path, Mesh(), SplitPath(GltfBinPath(Path.Shown)).Name);
  }
  std::string CompanionName(const std::string& OutputName) const override {
    return Separate_ ? SplitPath(GltfBinPath(OutputName)).Name : std::string();
  }
  std::unique_ptr<TAtomicOutputFile> MakeCompanion(const TOutputPath& Path) const override {
    return MakeGltfBinFile(Path, Mesh());
  }

 private:
  bool Separate_;
};

class TLoadedGltf final : public TLoadedSource {
 public:
  TLoadedGltf(const std::string& Path, const TJobOptions& Options)
      : Document_(TGltfDocument::Load(Path, Options.Progress)),
        Choice_(Options.Object),
        Chosen_(ChosenNumbers(GltfChoosables(Document_), Choice_, 0, GltfChoiceWords())) {}
  std::unique_ptr<TAtomicOutputFile> Make(const TOutputPath& Path) const override {
    return MakeXmFile(Path, Document_.BuildXmMesh(Chosen_));
  }
  // The 0 must equal the First passed in the constructor, or the warning would name an object that
  // was not written.
  std::string LeftOut() const override {
    return LeftOutText(GltfChoosables(Document_), Choice_, 0, GltfChoiceWords());
  }

 private:
  // The order matters: members are initialised as declared, and Chosen_ is computed from Document_
  // and Choice_.
  TGltfDocument Document_;
  TObjectChoice Choice_;
  std::vector<std::size_t> Chosen_;
};

}  // namespace

std::vector<TChoosable> GltfChoosables(const TGltfDocument& Document) {
  std::vector<TChoosable> Objects;
  // The group stays empty, so WhatTheFileHas adds no "in group" part for glTF objects.
  for (const TGltfObject& Object : Document.Objects()) Objects.push_back({Object.Number, Object.Name, {}});
  return Objects;
}

TChoiceWords GltfChoiceWords() { return {"object", "scene", "it has no node with a mesh in its scene"}; }

std::unique_ptr<TLoadedSource> LoadXmForGltf(const std::string& Path, TRecordHome Home, const TJobOptions& Options) {
  return std::make_unique<TLoadedXmForGltf>(Path, Home, Options);
}

std::unique_ptr<TLoadedSource> LoadGltfSource(const std::string& Path, TRecordHome, const TJobOptions& Options) {
  // A glTF document is the job's own in either home: no host keeps one.
  return std::make_unique<TLoadedGltf>(Path, Options);
}

}  // namespace meshferry
