#include "app/Drives.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace meshferry {

namespace {

// File systems that hold no user files: the kernel's views and the runtime's
// plumbing.
constexpr std::string_view kPseudoTypes[]{
    "proc",      "sysfs",   "devtmpfs",    "devpts",   "cgroup",    "cgroup2",    "mqueue",
    "debugfs",   "tracefs", "securityfs",  "pstore",   "bpf",       "configfs",   "fusectl",
    "hugetlbfs", "autofs",  "binfmt_misc", "efivarfs", "selinuxfs", "rpc_pipefs", "nsfs"};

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

bool IsOctalDigit(char C) { return C >= '0' && C <= '7'; }

bool IsOctalEscape(std::string_view Field, std::size_t I) {
  return Field[I] == '\\' && Field.size() - I >= 4 && IsOctalDigit(Field[I + 1]) &&
         IsOctalDigit(Field[I + 2]) && IsOctalDigit(Field[I + 3]);
}

// The mount table writes blank, tab, newline and backslash as \ooo.
std::string DecodeField(std::string_view Field) {
  std::string Text;
  for (std::size_t I = 0; I < Field.size(); ++I) {
    if (IsOctalEscape(Field, I)) {
      Text.push_back(static_cast<char>((Field[I + 1] - '0') * 64 + (Field[I + 2] - '0') * 8 +
                                       (Field[I + 3] - '0')));
      I += 3;
    } else {
      Text.push_back(Field[I]);
    }
  }
  return Text;
}

std::string WithoutTrailingSlash(std::string Path) {
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  return Path;
}

}  // namespace

std::vector<TDrive> ParseMountTable(std::string_view Table) {
  std::vector<TDrive> Drives{TDrive{"/", "", ""}};
  std::istringstream Lines{std::string(Table)};
  for (std::string Line; std::getline(Lines, Line);) {
    std::istringstream Fields(Line);
    std::string Device, MountPoint, Type;
    if (!(Fields >> Device >> MountPoint >> Type)) continue;
    TDrive Drive{WithoutTrailingSlash(DecodeField(MountPoint)), DecodeField(Device), Type};
    if (Drive.MountPoint.empty() || Drive.MountPoint.front() != '/' || !IsVolume(Drive)) continue;
    // A later mount over the same point hides the earlier one.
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
  std::ifstream File("/proc/self/mounts");
  const std::string Table{std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>()};
  std::vector<TDrive> Drives = ParseMountTable(Table);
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
    if (Holds && Point.size() >= BestLength) {
      Best = I;
      BestLength = Point.size();
    }
  }
  return Best;
}

}  // namespace meshferry
