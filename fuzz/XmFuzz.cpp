// Feeds arbitrary bytes to the XM reader as a file. A load either raises
// meshferry::Error or gives a whole mesh, which written back and read again
// must come back the same; anything else is a finding.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/Error.h"
#include "xm/XmReader.h"
#include "xm/XmWriter.h"
#include "SameMesh.h"

namespace {

using namespace meshferry;

void Require(bool Condition) {
  if (!Condition) std::abort();
}

std::string TemporaryFolder() {
  char Template[] = "/tmp/meshferry-xmfuzz-XXXXXX";
  Require(::mkdtemp(Template) != nullptr);
  return Template;
}


}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  static const std::string Folder = TemporaryFolder();
  const std::string Input = Folder + "/input.xm", Output = Folder + "/output.xm";
  FILE* File = std::fopen(Input.c_str(), "wb");
  Require(File && std::fwrite(Data, 1, Size, File) == Size && std::fclose(File) == 0);

  xmmesh Mesh;
  try {
    openxm(Input, Mesh);
  } catch (const Error&) {
    return 0;
  }
  CheckMeshIsWhole(Mesh);  // a load that succeeded filled the arrays its header names
  WriteXmFile(Output, Mesh);
  xmmesh Again;
  openxm(Output, Again);
  Require(SameMesh(Mesh, Again));
  return 0;
}
