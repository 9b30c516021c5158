#pragma once
// Both kinds of temporary an output can be written through, for tests that
// hold each rule of the replacement to both.

#include "platform/File.h"

namespace meshferry::testing {

using Temporary = TAtomicOutputFile::Temporary;
inline constexpr Temporary kTemporaryKinds[] = {Temporary::UnnamedWhereSupported, Temporary::Named};

inline const char* KindName(Temporary Kind) { return Kind == Temporary::Named ? "named" : "unnamed"; }

}  // namespace meshferry::testing
