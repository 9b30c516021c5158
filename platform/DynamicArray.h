#pragma once
// Resizing with the run-time library's rules: the first min(old, n) elements
// stay, added ones are zero, a negative length is a range error and exhausted
// memory is reported as such instead of escaping as std::bad_alloc.

#include <cstdint>
#include <new>
#include <vector>

#include "platform/Error.h"

namespace meshferry {

template <class T>
void SetLength(std::vector<T>& Array, std::int64_t NewLength) {
  if (NewLength < 0) throw Error(kRangeCheckError);
  try {
    Array.resize(static_cast<std::size_t>(NewLength));
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  } catch (const std::length_error&) {
    throw Error(kOutOfMemory);
  }
}

}  // namespace meshferry
