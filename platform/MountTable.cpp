/*
 * Reads /proc/self/mounts through the C library's mntent calls, and gives an empty list where
 * their header is missing or the table cannot be opened.
 */
#include "platform/MountTable.h"

#if __has_include(<mntent.h>)
#include <mntent.h>

#include <cstdio>
#include <memory>
#endif

namespace meshferry {

std::vector<TMountEntry> ReadMountTable() {
  std::vector<TMountEntry> Entries;
#if __has_include(<mntent.h>)
  const std::unique_ptr<FILE, int (*)(FILE*)> Table(::setmntent("/proc/self/mounts", "r"),
                                                    ::endmntent);
  if (!Table) return Entries;
  // getmntent_r, so no other thread's reading can overwrite the fields.
  mntent Entry{};
  char Buffer[4096];
  // Entry's fields point into Buffer, which the next call overwrites, so each is copied into
  // strings first.
  while (::getmntent_r(Table.get(), &Entry, Buffer, sizeof Buffer))
    Entries.push_back(TMountEntry{Entry.mnt_fsname, Entry.mnt_dir, Entry.mnt_type});
#endif
  return Entries;
}

}  // namespace meshferry
