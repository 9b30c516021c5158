#include "convert/PreviewMesh.h"

#include "ase/ASE.h"
#include "convert/AseToXm.h"
#include "convert/FileInfo.h"
#include "convert/GltfDirections.h"
#include "convert/ObjDirections.h"
#include "obj/ObjToXm.h"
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
    case TFileFormat::Gltf: {
      // As gltf2xm without options writes it: the first object.
      const TGltfDocument Document = TGltfDocument::Load(Path);
      return Document.BuildXmMesh(ChosenNumbers(GltfChoosables(Document), {}, 0, GltfChoiceWords()));
    }
    case TFileFormat::Obj: {
      const TObjDocument Document = LoadObjFile(Path, Executor);
      return BuildObjXmMesh(Document, ChosenNumbers(ObjChoosables(Document), {}, 0, ObjChoiceWords()).front());
    }
    case TFileFormat::Unknown:
      break;
  }
  throw Error("\"" + Path + "\" is neither an XM (.xm) nor an ASE (.ase) file");
}

}  // namespace meshferry
