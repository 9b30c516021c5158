/*
 * Runs FindFiles and MakeFolderInside on small trees built in temporary folders. The fixture
 * builds the same tree for each of its tests; Find walks it and gathers what was passed over in
 * Problems, while Paths cuts the result down to relative paths, so that one comparison checks both
 * which files were found and their order. The tests without the fixture build trees of their own.
 */
#include "platform/FolderWalk.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Error.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

namespace fs = std::filesystem;
using testing::TTempDir;
using testing::WriteBytes;
using Strings = std::vector<std::string>;

Strings Paths(const std::vector<TFoundFile>& Found) {
  Strings Result;
  for (const TFoundFile& File : Found) Result.push_back(File.RelativePath);
  return Result;
}

// gtest makes a new object for each test, so links or permissions that one test changes in Root do
// not reach the next, and Problems starts empty.
class FolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* Folder : {"maps/city", "maps/.cache", ".git", "props"}) fs::create_directories(Root / Folder);
    // The names mix letter cases of the extension, dot names for both files and folders, and
    // extensions the pattern must leave out. Each file holds five bytes, which the size check
    // relies on.
    for (const char* File : {"b.xm", "A.XM", "notes.txt", "maps/city/tower.Xm", "maps/city/tower.ase",
                             "maps/.cache/old.xm", ".git/x.xm", "props/.crate.xm", "props/crate.xm"})
      WriteBytes(Root / File, "12345");
  }
  // The options are given as pattern, whether dot names are included, and the output folder to
  // leave out, empty for none.
  std::vector<TFoundFile> Find(const TWalkOptions& Options) { return FindFiles(Root.Path(), Options, Problems); }
  TTempDir Root;
  std::vector<TWalkProblem> Problems;
};

TEST_F(FolderWalkTest, FindsMatchingFilesAtAnyDepthInNameOrder) {
  const std::vector<TFoundFile> Found = Find({"*.xm", false, ""});
  EXPECT_EQ(Paths(Found), (Strings{"A.XM", "b.xm", "maps/city/tower.Xm", "props/crate.xm"}));
  EXPECT_EQ(Found[0].Bytes, 5u);
  EXPECT_TRUE(Problems.empty());
  // With hidden names included, .git comes first because a dot sorts before the letters.
  EXPECT_EQ(Paths(Find({"*.xm", true, ""})), (Strings{".git/x.xm", "A.XM", "b.xm", "maps/.cache/old.xm",
                                                  "maps/city/tower.Xm", "props/.crate.xm", "props/crate.xm"}));
}

// Files and folders of a folder are taken in the order of the window's lists:
// letter case aside first, then bytes.
TEST(FolderWalkOrder, FollowsTheNameOrderOfTheLists) {
  TTempDir Root;
  fs::create_directory(Root / "aa");
  for (const char* File : {"B.xm", "a.xm", "A.xm", "_x.xm", "b.XM", "aa/one.xm"}) WriteBytes(Root / File, "x");
  std::vector<TWalkProblem> Problems;
  // "_x.xm" comes first because the underscore (95) is below a lower-case 'a' (97), though above
  // an upper-case 'A' (65), so names compare as lower case. A.xm and a.xm then tie and their bytes
  // decide. The folder aa takes its place among the files instead of coming before or after them.
  EXPECT_EQ(Paths(FindFiles(Root.Path(), {"*.xm", false, ""}, Problems)),
            (Strings{"_x.xm", "A.xm", "a.xm", "aa/one.xm", "B.xm", "b.XM"}));
}

// Each source the output folder holds is named as passed over, so that a
// run that finds nothing else can say why; hidden names stay hidden.
TEST_F(FolderWalkTest, LeavesOutTheOutputFolder) {
  // The trailing slash must not keep the folder from being recognised.
  EXPECT_EQ(Paths(Find({"*.xm", false, Root / "maps/"})), (Strings{"A.XM", "b.xm", "props/crate.xm"}));
  // One problem only: tower.ase does not match the pattern, and old.xm lies in a hidden folder.
  ASSERT_EQ(Problems.size(), 1u);
  EXPECT_EQ(Problems[0].Path, Root / "maps/city/tower.Xm");
  EXPECT_EQ(Problems[0].Reason, "in the output folder " + Root / "maps/");
  EXPECT_TRUE(Problems[0].InOutput);
  EXPECT_FALSE(Problems[0].Loop);
}

TEST_F(FolderWalkTest, FollowsLinksButReportsLoops) {
  fs::create_directory_symlink(Root / "props", Root / "maps/props-link");
  // From maps/city the link leads back to maps, a folder the walk is already inside; following it
  // would give up/city/up without end. props-link leads to no such folder, so its file is listed a
  // second time under the link's path.
  fs::create_directory_symlink("..", Root / "maps/city/up");
  const Strings Found = Paths(Find({"*.xm", false, ""}));
  EXPECT_EQ(Found, (Strings{"A.XM", "b.xm", "maps/city/tower.Xm", "maps/props-link/crate.xm", "props/crate.xm"}));
  ASSERT_EQ(Problems.size(), 1u);
  EXPECT_EQ(Problems[0].Path, Root / "maps/city/up");
  EXPECT_TRUE(Problems[0].Loop);
}

TEST_F(FolderWalkTest, PassesOverFoldersItCannotRead) {
  ::chmod(Root.Path().c_str(), 0755);
  ::chmod((Root / "maps").c_str(), 0);
  // Everything is returned as one string because that is what comes back from RunAsNobody; the
  // walk therefore fills its own list instead of the fixture's Problems.
  const auto Walk = [&] {
    std::vector<TWalkProblem> Seen;
    const Strings Found = Paths(FindFiles(Root.Path(), {"*.xm", false, ""}, Seen));
    std::string Report;
    for (const std::string& Path : Found) Report += Path + ";";
    for (const TWalkProblem& Problem : Seen) Report += "problem " + Problem.Path + (Problem.Loop ? " loop" : "") + ";";
    return Report;
  };
  // root reads every folder; the walk runs as nobody there.
  const std::string Report = ::geteuid() == 0 ? testing::RunAsNobody(Walk) : Walk();
  ::chmod((Root / "maps").c_str(), 0755);
  EXPECT_EQ(Report, "A.XM;b.xm;props/crate.xm;problem " + Root / "maps" + ";");
}

TEST(MakeFolderInside, MakesTheFoldersAndRefusesLinksThatLeave) {
  TTempDir Root, Elsewhere;
  EXPECT_EQ(MakeFolderInside(Root.Path(), "a/b/c"), Root / "a/b/c");
  EXPECT_TRUE(fs::is_directory(Root / "a/b/c"));
  EXPECT_EQ(MakeFolderInside(Root.Path(), ""), Root.Path());
  fs::create_directory_symlink(Elsewhere.Path(), Root / "a/out");
  fs::create_directory_symlink(Root / "a/b", Root / "a/in");
  // The folder c already exists behind the link, so this also shows that existing folders are
  // accepted. The returned path keeps the link's name and is not resolved to a/b/c.
  EXPECT_EQ(MakeFolderInside(Root.Path(), "a/in/c"), Root / "a/in/c");
  try {
    MakeFolderInside(Root.Path(), "a/out/d/e");
    // ADD_FAILURE does not end the test, so the check of Elsewhere below still runs.
    ADD_FAILURE() << "a link out of the output folder was followed";
  } catch (const Error& Failure) {
    EXPECT_NE(std::string(Failure.what()).find("outside " + Root.Path()), std::string::npos) << Failure.what();
  }
  EXPECT_TRUE(fs::is_empty(Elsewhere.Path())) << "a folder was made outside";
}

}  // namespace
}  // namespace meshferry
