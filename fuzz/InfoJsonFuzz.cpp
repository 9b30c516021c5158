// Runs `meshferry info --json` and `meshferry info` on arbitrary bytes saved
// as a file, ASE or XM by the first byte. Both must end with status 0 or 1;
// the JSON must parse, be laid out exactly as the library dumps the parsed
// document, describe the one file given, and list as many objects as the
// same bytes give when parsed in memory, which the text must count too.
// Anything else is a finding.

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ase/ASE.h"
#include "cli/CommandLine.h"

namespace {

using namespace meshferry;
using json = nlohmann::ordered_json;

void Require(bool Condition) {
  if (!Condition) std::abort();
}

// A folder for one input, memory-backed when the machine has it, removed
// with it: libFuzzer ends its runs without destroying static objects.
class TRunFolder {
 public:
  TRunFolder() {
    const std::string Base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    Path = Base + "/meshferry-infofuzz-XXXXXX";
    Require(::mkdtemp(Path.data()) != nullptr);
  }
  ~TRunFolder() {
    std::error_code Ignored;
    std::filesystem::remove_all(Path, Ignored);
  }
  std::string Path;
};

struct TRun {
  int Status;
  std::string Out;
};

TRun RunInfo(const std::vector<std::string>& Arguments) {
  std::vector<const char*> Argv{"meshferry", "info"};
  for (const std::string& Argument : Arguments) Argv.push_back(Argument.c_str());
  std::ostringstream Out, Err;
  std::istringstream In;
  TConsole Console{Out, Err, In, false, false};
  const int Status = RunCommandLine(static_cast<int>(Argv.size()), Argv.data(), Console);
  return {Status, Out.str()};
}

std::size_t ObjectsParsedInMemory(std::string_view Bytes) {
  TASEFile Document;
  try {
    Document.LoadFromBytes(Bytes);
  } catch (const std::exception&) {
  }
  return ListGeomObjects(Document).size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size == 0) return 0;
  const bool Ase = Data[0] % 2 == 0;
  const std::string_view Bytes(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  TRunFolder Folder;
  const std::string Path = Folder.Path + (Ase ? "/input.ase" : "/input.xm");
  std::FILE* File = std::fopen(Path.c_str(), "wb");
  Require(File != nullptr);
  Require(std::fwrite(Bytes.data(), 1, Bytes.size(), File) == Bytes.size());
  Require(std::fclose(File) == 0);

  const TRun Json = RunInfo({"--json", Path});
  Require(Json.Status == 0 || Json.Status == 1);
  const json Document = json::parse(Json.Out);
  Require(Json.Out == Document.dump(2) + "\n");
  Require(Document["meshferry_info"] == 1 && Document["files"].size() == 1);
  const json& Facts = Document["files"][0];
  Require(Facts["path"] == Path && Facts["format"] == (Ase ? "ASE" : "XM"));
  Require(Facts["read_failure"].is_null() == (Json.Status == 0));

  const TRun Text = RunInfo({Path});
  Require(Text.Status == Json.Status);
  if (Ase) {
    const std::size_t Objects = ObjectsParsedInMemory(Bytes);
    Require(Facts["ase"]["objects"].size() == Objects);
    Require(Text.Out.find("\n  geometry objects: " + std::to_string(Objects) + "\n") != std::string::npos);
  } else {
    Require(Facts["ase"].is_null() && Facts["xm"].is_null() == (Json.Status == 1));
  }
  return 0;
}
