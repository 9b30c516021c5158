#include "convert/PreviewMesh.h"

#include "ase/ASE.h"
#include "convert/AseToXm.h"
#include "convert/FileInfo.h"
#include "platform/Error.h"
#include "xm/XmReader.h"

namespace meshferry {

xmmesh MeshToConvert(const std::string& Path, TExecutor& Executor) {
  switch (FormatOfName(Path)) {
    case TFileFormat::Xm: {
      xmmesh Mesh;
      openxm(Path, Mesh);
      return Mesh;
    }
    case TFileFormat::Ase: {
      TASEFile Document;
      Document.LoadFromFile(Path, TReadOptions{.Executor = &Executor});
      return BuildXmMesh(Document);
    }
    case TFileFormat::Unknown:
      break;
  }
  throw Error("\"" + Path + "\" is neither an XM (.xm) nor an ASE (.ase) file");
}

}  // namespace meshferry
