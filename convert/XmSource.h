#pragma once
// An XM file loaded as the source of a job, whichever format it is written
// in: into CurrentMesh (the window's one job at a time) or into a mesh of
// the job's own.

#include <string>

#include "convert/Directions.h"
#include "xm/XmMesh.h"
#include "xm/XmReader.h"

namespace meshferry {

class TLoadedXmMesh : public TLoadedSource {
 public:
  TLoadedXmMesh(const std::string& Path, TRecordHome Home)
      : Mesh_(Home == TRecordHome::ProcessWide ? CurrentMesh : Owned_) {
    openxm(Path, Mesh_);
  }

 protected:
  const xmmesh& Mesh() const { return Mesh_; }

 private:
  xmmesh Owned_;
  xmmesh& Mesh_;
};

}  // namespace meshferry
