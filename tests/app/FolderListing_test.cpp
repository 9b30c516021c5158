/*
 * Checks how a folder's files and subfolders are listed, how folder paths are split and joined,
 * and how a mount table becomes the list of drives. The listing tests fill a temporary folder and
 * compare whole vectors, so a wrong order fails as surely as a wrong name. The volume tests pass
 * hand-written tables to SelectVolumes, which keeps them independent of the machine; one test
 * reads the real table instead. DriveOfFolder returns an index into the list that SelectVolumes
 * made, so its expected numbers depend on that list's order.
 */
#include "app/FolderListing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/Drives.h"
#include "platform/Error.h"
#include "platform/FolderWalk.h"
#include "platform/MountTable.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

TEST(ListFiles, PlainMatchingFilesSortedWithoutRegardToCase) {
  TTempDir Folder;
  for (const char* Name : {"b.xm", "A.xm", "c.XM", "a.ase", ".hidden.xm", "notes.txt"})
    WriteBytes(Folder / Name, "x");
  // A folder whose name fits the mask: it must be missing from ListFiles and present in
  // ListSubfolders.
  std::filesystem::create_directory(Folder / "folder.xm");
  // A link to a file is listed under its own name, while the dangling one below appears in neither
  // list.
  std::filesystem::create_symlink(Folder / "b.xm", Folder / "link.xm");
  std::filesystem::create_symlink(Folder / "gone", Folder / "dangling.xm");

  EXPECT_EQ(ListFiles(Folder.Path(), "*.xm"),
            (std::vector<std::string>{"A.xm", "b.xm", "c.XM", "link.xm"}));
  EXPECT_EQ(ListFiles(Folder.Path(), "*.ase"), (std::vector<std::string>{"a.ase"}));
  EXPECT_EQ(ListSubfolders(Folder.Path()), (std::vector<std::string>{"folder.xm"}));
}

// The window's list and a recursive run take a folder's files in one order.
TEST(ListFiles, ListsAFolderInTheOrderOfARecursiveRun) {
  TTempDir Folder;
  // Names chosen to pin the order: "_" sorts before letters only if case is folded to lower ("_"
  // is 95, "a" 97, "A" 65). A.xm and a.xm then tie, and the capital goes first. The last name
  // contains the mask separator ";" and must still come back whole, once. A.xm and a.xm need a
  // case-sensitive file system.
  for (const char* Name : {"B.xm", "a.xm", "A.xm", "_x.xm", "b.XM", "Z.ase;b.xm"}) WriteBytes(Folder / Name, "x");
  std::vector<TWalkProblem> Problems;
  std::vector<std::string> Walked;
  // The files lie directly in Folder, so each RelativePath is the bare name and can be compared
  // with ListFiles' result.
  for (const TFoundFile& File : FindFiles(Folder.Path(), {"*.xm;*.ase", false, ""}, Problems))
    Walked.push_back(File.RelativePath);
  const std::vector<std::string> Listed = ListFiles(Folder.Path(), "*.xm;*.ase");
  EXPECT_EQ(Listed, (std::vector<std::string>{"_x.xm", "A.xm", "a.xm", "B.xm", "b.XM", "Z.ase;b.xm"}));
  EXPECT_EQ(Walked, Listed);
  EXPECT_TRUE(Problems.empty());
}

TEST(ListFiles, UnreadableFolderNamesFolderAndReason) {
  TTempDir Folder;
  const std::string Missing = Folder / "missing";
  // The unary plus turns both lambdas into function pointers of one type; without it the braced
  // list would have no common element type.
  for (auto List : {+[](const std::string& F) { return ListFiles(F, "*.xm"); },
                    +[](const std::string& F) { return ListSubfolders(F); }}) {
    try {
      List(Missing);
      // Without this line a call that returned normally would pass unnoticed. It does not end the
      // test, so the second function is still tried.
      ADD_FAILURE() << "listing a missing folder succeeded";
    } catch (const Error& Failure) {
      EXPECT_EQ(std::string(Failure.what()),
                "Cannot read folder \"" + Missing + "\". No such file or directory");
    }
  }
}

TEST(FolderPaths, PathFromRootAndSubfolders) {
  EXPECT_EQ(PathFromRoot("/"), (std::vector<std::string>{"/"}));
  EXPECT_EQ(PathFromRoot("/work"), (std::vector<std::string>{"/", "/work"}));
  EXPECT_EQ(PathFromRoot("/work/main/samples"),
            (std::vector<std::string>{"/", "/work", "/work/main", "/work/main/samples"}));
  // The root already ends in a slash, so joining must not give "//work".
  EXPECT_EQ(SubfolderPath("/", "work"), "/work");
  EXPECT_EQ(SubfolderPath("/work", "main"), "/work/main");
  EXPECT_EQ(FolderName("/"), "/");
  EXPECT_EQ(FolderName("/work/main"), "main");
}

std::vector<std::string> MountPoints(const std::vector<TDrive>& Drives) {
  std::vector<std::string> Points;
  for (const TDrive& Drive : Drives) Points.push_back(Drive.MountPoint);
  return Points;
}

TEST(Volumes, KeepsVolumesLeavesOutPseudoFileSystems) {
  // Each entry is mount point, device, type. The type alone does not decide: tmpfs is kept at /tmp
  // but not at /run, and overlay at / but not under /var/lib/docker.
  const std::vector<TDrive> Mounted{
      {"/proc", "proc", "proc"},
      {"/sys", "sysfs", "sysfs"},
      {"/sys/fs/cgroup", "cgroup2", "cgroup2"},
      {"/sys/fs/cgroup", "tmpfs", "tmpfs"},
      {"/dev", "devtmpfs", "devtmpfs"},
      {"/dev/pts", "devpts", "devpts"},
      {"/dev/shm", "tmpfs", "tmpfs"},
      {"/dev/mqueue", "mqueue", "mqueue"},
      {"/home", "/dev/sda2", "ext4"},
      {"/tmp", "tmpfs", "tmpfs"},
      {"/run", "tmpfs", "tmpfs"},
      {"/run/user/1000", "tmpfs", "tmpfs"},
      {"/run/media/me/USB STICK", "/dev/sdb1", "vfat"},
      {"/", "overlay", "overlay"},
      {"/var/lib/docker/overlay2/abc/merged", "overlay", "overlay"},
      {"/snap/core/123", "/dev/loop3", "squashfs"},
      {"/proc/sys/fs/binfmt_misc", "binfmt_misc", "binfmt_misc"},
      {"/boot/efi/", "/dev/sda1", "vfat"},
      {"/home", "/dev/sda3", "ext4"},
      {"relative", "/dev/sda4", "ext4"},
  };
  const std::vector<TDrive> Drives = SelectVolumes(Mounted);
  // Twenty entries leave five, sorted by mount point. "/boot/efi/" loses its trailing slash, the
  // relative path is dropped, and the two /home entries become one, at index 2.
  EXPECT_EQ(MountPoints(Drives), (std::vector<std::string>{"/", "/boot/efi", "/home",
                                                           "/run/media/me/USB STICK", "/tmp"}));
  EXPECT_EQ(Drives[2].Device, "/dev/sda3") << "the later mount over /home hides the earlier";
  EXPECT_EQ(Drives[0].Type, "overlay");
}

TEST(Volumes, RootIsThereEvenWhenNotListed) {
  EXPECT_EQ(MountPoints(SelectVolumes({})), (std::vector<std::string>{"/"}));
  EXPECT_EQ(MountPoints(SelectVolumes({{"/proc", "proc", "proc"}})),
            (std::vector<std::string>{"/"}));
}

TEST(Volumes, ThisMachineHasItsRootAndItsMountedFolders) {
  // The system's table, read through its own functions, lists the kernel's
  // /proc; of what is offered, the root comes first and all are folders.
  const std::vector<TMountEntry> Table = ReadMountTable();
  EXPECT_TRUE(std::any_of(Table.begin(), Table.end(), [](const TMountEntry& Entry) {
    return Entry.MountPoint == "/proc" && Entry.Type == "proc";
  }));
  const std::vector<TDrive> Drives = MountedDrives();
  // Fatal on failure, because front() on an empty vector is undefined.
  ASSERT_FALSE(Drives.empty());
  EXPECT_EQ(Drives.front().MountPoint, "/");
  for (const TDrive& Drive : Drives)
    EXPECT_TRUE(std::filesystem::is_directory(Drive.MountPoint)) << Drive.MountPoint;
}

TEST(Volumes, DriveOfFolderIsTheDeepestMountHoldingIt) {
  const std::vector<TDrive> Drives = SelectVolumes(
      {{"/", "/dev/a", "ext4"}, {"/home", "/dev/b", "ext4"}, {"/home/me/disk", "/dev/c", "ext4"}});
  // Fatal on failure, since the indices expected below assume this order.
  ASSERT_EQ(MountPoints(Drives), (std::vector<std::string>{"/", "/home", "/home/me/disk"}));
  EXPECT_EQ(DriveOfFolder(Drives, "/"), 0u);
  EXPECT_EQ(DriveOfFolder(Drives, "/work/main"), 0u);
  EXPECT_EQ(DriveOfFolder(Drives, "/homework"), 0u) << "a name prefix is not a parent folder";
  EXPECT_EQ(DriveOfFolder(Drives, "/home"), 1u);
  // The mount at /home/me/disk lies below this folder and does not hold it, so /home is the
  // answer.
  EXPECT_EQ(DriveOfFolder(Drives, "/home/me"), 1u);
  // All three mounts hold this path; the longest mount point wins.
  EXPECT_EQ(DriveOfFolder(Drives, "/home/me/disk/meshes"), 2u);
}

}  // namespace
}  // namespace meshferry
