#include "app/FolderListing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/Drives.h"
#include "platform/Error.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

struct TMaskCase {
  const char* Name;
  const char* Mask;
  bool Matches;
};

class MaskTest : public ::testing::TestWithParam<TMaskCase> {};

TEST_P(MaskTest, MatchesAsTheListsNeed) {
  EXPECT_EQ(MatchesMask(GetParam().Name, GetParam().Mask), GetParam().Matches)
      << GetParam().Name << " against " << GetParam().Mask;
}

INSTANTIATE_TEST_SUITE_P(
    Masks, MaskTest,
    ::testing::Values(TMaskCase{"box.xm", "*.xm", true}, TMaskCase{"BOX.XM", "*.xm", true},
                      TMaskCase{"Box.Ase", "*.ase", true}, TMaskCase{"a.b.xm", "*.xm", true},
                      TMaskCase{".xm", "*.xm", true}, TMaskCase{"box.xml", "*.xm", false},
                      TMaskCase{"box.xm.bak", "*.xm", false}, TMaskCase{"boxxm", "*.xm", false},
                      TMaskCase{"box.ase", "*.xm", false}, TMaskCase{"ab", "a?", true},
                      TMaskCase{"a", "a?", false}));

TEST(ListFiles, PlainMatchingFilesSortedWithoutRegardToCase) {
  TTempDir Folder;
  for (const char* Name : {"b.xm", "A.xm", "c.XM", "a.ase", ".hidden.xm", "notes.txt"})
    WriteBytes(Folder / Name, "x");
  std::filesystem::create_directory(Folder / "folder.xm");
  std::filesystem::create_symlink(Folder / "b.xm", Folder / "link.xm");
  std::filesystem::create_symlink(Folder / "gone", Folder / "dangling.xm");

  EXPECT_EQ(ListFiles(Folder.Path(), "*.xm"),
            (std::vector<std::string>{"A.xm", "b.xm", "c.XM", "link.xm"}));
  EXPECT_EQ(ListFiles(Folder.Path(), "*.ase"), (std::vector<std::string>{"a.ase"}));
  EXPECT_EQ(ListSubfolders(Folder.Path()), (std::vector<std::string>{"folder.xm"}));
}

TEST(ListFiles, UnreadableFolderNamesFolderAndReason) {
  TTempDir Folder;
  const std::string Missing = Folder / "missing";
  for (auto List : {+[](const std::string& F) { return ListFiles(F, "*.xm"); },
                    +[](const std::string& F) { return ListSubfolders(F); }}) {
    try {
      List(Missing);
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

TEST(MountTable, KeepsVolumesLeavesOutPseudoFileSystems) {
  const char* Table =
      "proc /proc proc rw,relatime 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
      "tmpfs /sys/fs/cgroup tmpfs rw 0 0\n"
      "devtmpfs /dev devtmpfs rw 0 0\n"
      "devpts /dev/pts devpts rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "mqueue /dev/mqueue mqueue rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "tmpfs /tmp tmpfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "tmpfs /run/user/1000 tmpfs rw 0 0\n"
      "/dev/sdb1 /run/media/me/USB\\040STICK vfat rw 0 0\n"
      "overlay / overlay rw,lowerdir=/a 0 0\n"
      "overlay /var/lib/docker/overlay2/abc/merged overlay rw 0 0\n"
      "/dev/loop3 /snap/core/123 squashfs ro 0 0\n"
      "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\n"
      "/dev/sda1 /boot/efi/ vfat rw 0 0\n"
      "/dev/sda3 /home ext4 rw 0 0\n"
      "broken line\n";
  const std::vector<TDrive> Drives = ParseMountTable(Table);
  EXPECT_EQ(MountPoints(Drives), (std::vector<std::string>{"/", "/boot/efi", "/home",
                                                           "/run/media/me/USB STICK", "/tmp"}));
  EXPECT_EQ(Drives[2].Device, "/dev/sda3") << "the later mount over /home hides the earlier";
  EXPECT_EQ(Drives[0].Type, "overlay");
}

TEST(MountTable, RootIsThereEvenWhenNotListed) {
  EXPECT_EQ(MountPoints(ParseMountTable("")), (std::vector<std::string>{"/"}));
  EXPECT_EQ(MountPoints(ParseMountTable("proc /proc proc rw 0 0\n")),
            (std::vector<std::string>{"/"}));
}

TEST(MountTable, DriveOfFolderIsTheDeepestMountHoldingIt) {
  const std::vector<TDrive> Drives = ParseMountTable(
      "/dev/a / ext4 rw 0 0\n/dev/b /home ext4 rw 0 0\n/dev/c /home/me/disk ext4 rw 0 0\n");
  ASSERT_EQ(MountPoints(Drives), (std::vector<std::string>{"/", "/home", "/home/me/disk"}));
  EXPECT_EQ(DriveOfFolder(Drives, "/"), 0u);
  EXPECT_EQ(DriveOfFolder(Drives, "/work/main"), 0u);
  EXPECT_EQ(DriveOfFolder(Drives, "/homework"), 0u) << "a name prefix is not a parent folder";
  EXPECT_EQ(DriveOfFolder(Drives, "/home"), 1u);
  EXPECT_EQ(DriveOfFolder(Drives, "/home/me"), 1u);
  EXPECT_EQ(DriveOfFolder(Drives, "/home/me/disk/meshes"), 2u);
}

}  // namespace
}  // namespace meshferry
