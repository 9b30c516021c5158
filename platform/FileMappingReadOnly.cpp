// Builds that read every file (TFileContents) and map none: on Windows a
// mapping has no recovery point for a file cut short while it is mapped,
// and emscripten's file systems have no mapping of a file's own pages.
#include "platform/FileMapping.h"

namespace meshferry {

struct TFileMapping::TStamp {};

std::unique_ptr<TFileMapping> TFileMapping::Map(const std::string& Path, std::uint64_t, std::uint64_t) {
  TInputFile Opened(Path);  // the same failure to open as reading it
  return nullptr;
}

TFileMapping::~TFileMapping() = default;

bool TFileMapping::Unchanged() const { return true; }

}  // namespace meshferry
