#pragma once
// Limits of the process that the system sets.

#include <cstddef>

namespace meshferry {

// How many files the process may hold open at once.
std::size_t OpenFileLimit();

// Makes room for Count open files (at most the limit) in the process's table
// of them now: call it while the process has one thread. The system grows
// the table as files are opened, and with several threads each growth waits
// until every processor has passed a quiet point, milliseconds on a busy
// machine, with every thread that opens a file meanwhile waiting too.
void ReserveOpenFiles(std::size_t Count);

}  // namespace meshferry
