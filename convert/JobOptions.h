#pragma once
// The choices a run makes for its jobs, one group per direction that has any.
// The window runs with the defaults; the command line fills them from its
// options. They are read-only for the length of a run.

#include <cstddef>
#include <string>

#include "platform/Executor.h"

namespace meshferry {

// Which geometry objects of an ASE scene the "ASE to XM" direction writes.
struct TObjectChoice {
  enum class TKind {
    FirstTopLevel,  // the first object outside groups, as always
    ByName,         // the first object of that *NODE_NAME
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
};

}  // namespace meshferry
