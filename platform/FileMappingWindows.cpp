// Windows reads every file (TFileContents): a mapping there has no recovery
// point for a file cut short while it is mapped.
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
