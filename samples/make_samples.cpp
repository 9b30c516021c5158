// Writes the bundled sample meshes into a folder:
//   meshferry-make-samples FOLDER
#include <iostream>

#include "platform/Error.h"
#include "samples/SampleMeshes.h"
#include "xm/XmWriter.h"

int main(int ArgCount, char** Arguments) {
  if (ArgCount != 2) {
    std::cerr << "usage: meshferry-make-samples FOLDER\n";
    return 2;
  }
  const std::string Folder = Arguments[1];
  // The files are written in turn, so a failure skips those after it and leaves the earlier ones.
  // The exit status is then 1, against 2 for wrong usage.
  try {
    meshferry::WriteXmFile(Folder + "/cube.xm", meshferry::samples::MakeCube());
    meshferry::WriteXmFile(Folder + "/quad.xm", meshferry::samples::MakeTexturedQuad());
    // 256 vertices and 15 * 15 * 2 = 450 triangles, well within 16-bit indices.
    meshferry::WriteXmFile(Folder + "/ripple.xm", meshferry::samples::MakeTexturedGrid(16));
  } catch (const meshferry::Error& Failure) {
    std::cerr << "meshferry-make-samples: " << Failure.what() << "\n";
    return 1;
  }
  return 0;
}
