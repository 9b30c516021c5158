#pragma once
// The choices a run makes for its jobs, one group per direction that has any.
// The window runs with the defaults; the command line fills them from its
// options. They are read-only for the length of a run.

#include <cstddef>
#include <string>

#include "platform/Executor.h"

namespace meshferry {

class TReadProgress;

// Which objects of a file of several the directions to XM write: the
// geometry objects of an ASE scene, the nodes with a mesh of a glTF file,
// the objects of an OBJ file.
struct TObjectChoice {
  enum class TKind {
    FirstTopLevel,  // the first object outside groups, as always
    ByName,         // the first object of that name (*NODE_NAME in ASE)
    ByNumber,       // counted from 0 in file order, objects in groups included
    Merge,          // every object, in file order, as one mesh
  };
  TKind Kind = TKind::FirstTopLevel;
  std::string Name;
  std::size_t Number = 0;
};

struct TJobOptions {
  TObjectChoice Object;
  // The threads the job's reading and writing may use; the host's, never
  // null. The default runs everything on the job's own thread.
  TExecutor* Executor = &SerialExecutor();
  // The status lines name the source and the output by their paths as
  // given, folder and all, not by their names in their folders: the files
  // of the run come from more than one folder, where names can repeat.
  bool NamesWithFolders = false;
  // The outputs stay beneath the target folder, links and all (a
  // recursive run): a place that leads out of it is passed over.
  bool ConfineOutputs = false;
  // "XM to glTF" writes NAME.gltf with its buffer in NAME.bin beside it,
  // not one NAME.glb (--separate).
  bool SeparateGltf = false;
  // Told of the source's bytes as the load reads them in: the job's own,
  // which it passes on to its host; none when null.
  TReadProgress* Progress = nullptr;
};

}  // namespace meshferry
