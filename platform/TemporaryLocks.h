#pragma once
// Whose a named temporary ".meshferry-XXXXXX" is: each is held from before
// it takes its name to its end by a lock of the process that writes it (an
// open file description's lock, which the system lets go of when the process
// ends by any means, SIGKILL included). One that nobody holds was left by a
// process that is gone, and the next run removes it at once. POSIX only: on
// Windows the system deletes a killed process's temporaries itself.

#include <sys/stat.h>

namespace meshferry {

// Holds the file open on Fd for as long as that descriptor, or a copy of it,
// stays open. False where the file system keeps no locks.
bool HoldTemporary(int Fd);

enum class TTemporaryOwner {
  Living,  // held: a process writes it
  Gone,    // held by nobody: what a killed process left
  Unknown  // no lock can tell (see OwnerOfTemporary)
};

// The owner of the temporary Name in the folder open on FolderFd, which
// fstatat gave Info for. Unknown for a temporary not held yet (still without
// permissions, as it is made), for one that cannot be opened or was replaced
// meanwhile, and on a file system without locks or shared with other
// machines, whose locks this machine may not see.
TTemporaryOwner OwnerOfTemporary(int FolderFd, const char* Name, const struct stat& Info);

}  // namespace meshferry
