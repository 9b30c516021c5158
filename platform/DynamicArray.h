#pragma once
// Resizing arrays by fixed rules: the first min(old, n) elements stay,
// added ones are zero, a negative length is a range error and exhausted
// memory is reported as such instead of escaping as std::bad_alloc.

#include <cstdint>
#include <new>
#include <vector>

#include "platform/Error.h"

namespace meshferry {

// Runs Change, which takes memory for an array; memory that cannot be had
// (std::bad_alloc, or a length beyond what a vector holds) becomes the
// failure "Out of memory".
template <class TChange>
void ChangeArrayMemory(TChange&& Change) {
  try {
    Change();
  } catch (const std::bad_alloc&) {
    throw Error(kOutOfMemory);
  } catch (const std::length_error&) {
    throw Error(kOutOfMemory);
  }
}

template <class T>
void SetLength(std::vector<T>& Array, std::int64_t NewLength) {
  if (NewLength < 0) throw Error(kRangeCheckError);
  ChangeArrayMemory([&] { Array.resize(static_cast<std::size_t>(NewLength)); });
}

// Room for Capacity elements, the length unchanged.
template <class T>
void Reserve(std::vector<T>& Array, std::size_t Capacity) {
  ChangeArrayMemory([&] { Array.reserve(Capacity); });
}

}  // namespace meshferry
