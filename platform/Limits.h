#pragma once
// Limits of the process that the system sets.

#include <cstddef>

namespace meshferry {

// How many files the process may hold open at once.
std::size_t OpenFileLimit();

}  // namespace meshferry
