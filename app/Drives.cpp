/*
 * Turns the system's mount table into the list of drives shown to the user, and finds the entry
 * that holds a given folder. The table's entries are cleaned of trailing slashes, filtered by type
 * and place, merged by mount point and sorted; a last pass asks the file system which of them are
 * folders. DriveOfFolder then works on such a list and relies on the root being in it.
 */
#include "app/Drives.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string_view>
#include <system_error>

#include "platform/MountTable.h"

namespace meshferry {

namespace {

// File systems that hold no user files: the kernel's views and the runtime's
// plumbing.
constexpr std::string_view kPseudoTypes[]{
    "proc",      "sysfs",   "devtmpfs",    "devpts",   "cgroup",    "cgroup2",    "mqueue",
    "debugfs",   "tracefs", "securityfs",  "pstore",   "bpf",       "configfs",   "fusectl",
    "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs"};

// The character after Folder must be a slash, so "/media/usb2" is not under "/media/usb". Folder
// comes without a trailing slash; "/" therefore matches just itself here, and DriveOfFolder tests
// for the root separately.
bool IsUnder(std::string_view Path, std::string_view Folder) {
  return Path == Folder || (Path.size() > Folder.size() &&
                            Path.substr(0, Folder.size()) == Folder && Path[Folder.size()] == '/');
}

bool IsSystemPlace(std::string_view MountPoint) {
  if (IsUnder(MountPoint, "/run")) return !IsUnder(MountPoint, "/run/media");
  for (std::string_view Folder : {"/proc", "/sys", "/dev", "/snap"})
    if (IsUnder(MountPoint, Folder)) return true;
  return false;
}

bool IsVolume(const TDrive& Drive) {
  if (Drive.MountPoint == "/") return true;
  if (std::find(std::begin(kPseudoTypes), std::end(kPseudoTypes), Drive.Type) !=
      std::end(kPseudoTypes))
    return false;
  if (Drive.Type == "overlay") return false;  // a container engine's layers
  return !IsSystemPlace(Drive.MountPoint);
}

std::string WithoutTrailingSlash(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

}  // namespace

std::vector<TDrive> SelectVolumes(const std::vector<TDrive>& Mounted) {
  std::vector<TDrive> Drives{TDrive{"/", "", ""}};
  for (const TDrive& Entry : Mounted) {
    TDrive Drive{WithoutTrailingSlash(Entry.MountPoint), Entry.Device, Entry.Type};
    if (Drive.MountPoint.empty() || Drive.MountPoint.front() != '/' || !IsVolume(Drive)) continue;
    // A later mount replaces the earlier entry where it stands. This also fills in the root's
    // device and type, which start empty so that the root is there even if the table lacks it.
    auto Same = std::find_if(Drives.begin(), Drives.end(),
                             [&](const TDrive& D) { return D.MountPoint == Drive.MountPoint; });
    if (Same != Drives.end())
      *Same = std::move(Drive);
    else
      Drives.push_back(std::move(Drive));
  }
  std::sort(Drives.begin(), Drives.end(),
            [](const TDrive& A, const TDrive& B) { return A.MountPoint < B.MountPoint; });
  return Drives;
}

std::vector<TDrive> MountedDrives() {
  std::vector<TDrive> Mounted;
  for (TMountEntry& Entry : ReadMountTable())
    Mounted.push_back(
        TDrive{std::move(Entry.MountPoint), std::move(Entry.Device), std::move(Entry.Type)});
  std::vector<TDrive> Drives = SelectVolumes(Mounted);
  // With the error code, a mount point that cannot be examined is dropped instead of ending the
  // listing with an exception.
  std::erase_if(Drives, [](const TDrive& Drive) {
    std::error_code Code;
    return Drive.MountPoint != "/" && !std::filesystem::is_directory(Drive.MountPoint, Code);
  });
  return Drives;
}

std::size_t DriveOfFolder(const std::vector<TDrive>& Drives, const std::string& Folder) {
  std::size_t Best = 0, BestLength = 0;
  for (std::size_t I = 0; I < Drives.size(); ++I) {
    const std::string& Point = Drives[I].MountPoint;
    const bool Holds = Point == "/" || IsUnder(Folder, Point);
    // For "/mnt/a/b" with drives "/" and "/mnt", the lengths are 1 and 4, so "/mnt" wins.
    if (Holds && Point.size() >= BestLength) {
      Best = I;
      BestLength = Point.size();
    }
  }
  return Best;
}

}  // namespace meshferry
