// Runs the whole "ASE to XM" job on arbitrary bytes saved as a file: read
// from the file system, parse, build, write, commit. The job either raises
// meshferry::Error, leaving nothing in the target folder, or reports
// "Loaded" and "Saved" (and a warning when the scene has more objects than
// the one written, and the faults of the file that the XM holds as written) and leaves an XM file that loads back to exactly the mesh
// that the same bytes give when parsed in memory. Anything else is a finding.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "ase/ASE.h"
#include "convert/AseToXm.h"
#include "platform/Error.h"
#include "xm/XmReader.h"
#include "SameMesh.h"

namespace {

using namespace meshferry;

void Require(bool Condition) {
  if (!Condition) std::abort();
}

// A folder for one input, memory-backed when the machine has it (every
// input writes two files), removed with it: libFuzzer ends its runs without
// destroying static objects, so a folder for the whole run would stay.
class TRunFolder {
 public:
  explicit TRunFolder(const char* Name) {
    const std::string Base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    Path = Base + "/meshferry-jobfuzz-" + Name + "-XXXXXX";
    Require(::mkdtemp(Path.data()) != nullptr);
  }
  ~TRunFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
  std::string Path;
};

class TQuietHost final : public TJobHost {
 public:
  void SetStatusText(const std::string& Text) override { Statuses.push_back(Text); }
  void RefreshTargetList() override {}
  bool ConfirmOverwrite(const std::string&) override { return true; }
  void ReportWarning(const std::string&, const std::string&, const std::string& Warning) override {
    Warnings.push_back(Warning);
  }
  void ReportFault(const std::string&, const std::string&, const std::string& Fault) override {
    Faults.push_back(Fault);
  }
  std::vector<std::string> Statuses;
  std::vector<std::string> Warnings;
  std::vector<std::string> Faults;
};

std::size_t EntriesIn(const std::string& Folder) {
  std::size_t Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator(Folder)) ++Count;
  return Count;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const TRunFolder SourceFolder("source"), TargetFolder("target");
  const std::string& Source = SourceFolder.Path;
  const std::string& Target = TargetFolder.Path;
  const std::string Output = Target + "/scene.xm";
  FILE* File = std::fopen((Source + "/scene.ase").c_str(), "wb");
  Require(File && std::fwrite(Data, 1, Size, File) == Size && std::fclose(File) == 0);

  TQuietHost Host;
  bool Converted = true;
  try {
    ConvertAseToXm(Source, "scene.ase", Target, Host);
  } catch (const Error&) {
    Converted = false;
  }
  if (!Converted) {
    Require(EntriesIn(Target) == 0);
    return 0;
  }
  Require(Host.Statuses == std::vector<std::string>{"scene.ase Loaded", "scene.xm Saved"});
  Require(EntriesIn(Target) == 1);
  xmmesh Written;
  openxm(Output, Written);
  TASEFile Document;
  Document.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(Data), Size));
  Require(SameMesh(Written, BuildXmMesh(Document)));
  // A scene of more objects than the one written says so, once.
  Require(Host.Warnings.size() == (ListGeomObjects(Document).size() > 1 ? 1u : 0u));
  // What the file itself lacks is said too, each fault once.
  Require(Host.Faults == WrittenFaults(Document, {}));
  return 0;
}
