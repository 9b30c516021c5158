#pragma once
// The file systems mounted on this machine, as the system's mount table
// lists them (blanks and other escaped bytes in the fields decoded).

#include <string>
#include <vector>

namespace meshferry {

struct TMountEntry {
  std::string Device;
  std::string MountPoint;
  std::string Type;
};

// In the table's order; empty where the system keeps no such table.
std::vector<TMountEntry> ReadMountTable();

}  // namespace meshferry
