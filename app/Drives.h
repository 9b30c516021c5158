#pragma once
// The "drives" of the drive pickers: the machine's mounted volumes, as the
// mount table lists them, without the kernel's pseudo file systems.

#include <cstddef>
#include <string>
#include <vector>

namespace meshferry {

struct TDrive {
  std::string MountPoint;  // absolute, no trailing "/" except the root
  std::string Device;
  std::string Type;
};

// The volumes among the mounted file systems, sorted by mount point, each
// mount point once (the later mount over a point hides the earlier). Left
// out: kernel and runtime file systems (proc, sysfs, cgroup, devpts, ...),
// everything under /proc, /sys, /dev, /snap and /run (but /run/media, where
// removable media appear), and overlay layers other than the root. The root
// is always there.
std::vector<TDrive> SelectVolumes(const std::vector<TDrive>& Mounted);

// The drives of this machine: the system's mount table through
// SelectVolumes, keeping only mount points that are folders (bind-mounted
// files are not).
std::vector<TDrive> MountedDrives();

// The index of the drive holding Folder: the one with the longest mount
// point that is Folder or one of its parents. Drives must hold the root.
std::size_t DriveOfFolder(const std::vector<TDrive>& Drives, const std::string& Folder);

}  // namespace meshferry
