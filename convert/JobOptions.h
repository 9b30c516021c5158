#pragma once
// The choices a run makes for its jobs, one group per direction that has any.
// The window runs with the defaults; the command line fills them from its
// options. They are read-only for the length of a run.

#include <cstddef>
#include <string>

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
};

}  // namespace meshferry
