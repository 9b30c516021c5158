/*
 * Runs ExpandWildcards on argument lists whose patterns point into a temporary folder of freshly
 * made empty files, and compares the whole returned vector. That one comparison covers the order
 * of the matches, the arguments that must pass through untouched and the position of each
 * expansion among its neighbours. Names are held as UTF-8 and go through WideFromUtf8 for the wide
 * Windows calls, so they don't depend on the code page.
 */
#include "platform/WindowsArguments.h"

#include <gtest/gtest.h>
#include <windows.h>

#include "platform/WideText.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TTempDir;

TEST(WindowsArguments, WildcardsBecomeTheMatchingNamesSortedWithTheFolderAsTyped) {
  TTempDir Dir;
  const std::string Greek = "\xCE\xB2\xCE\xB1\xCF\x81\xCE\xBA\xCE\xBF.xm";  // beyond the code page
  for (const std::string& Name : {std::string("b.xm"), std::string("a.xm"), std::string("ab.xm"), Greek,
                                  std::string("c.ase")})
    ::CloseHandle(::CreateFileW(WideFromUtf8(Dir / Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  const std::string Folder = Dir.Path() + "/";  // typed with a forward slash, kept so
  // The question mark stands for exactly one character here, so it finds a.xm and b.xm but not
  // ab.xm, while *b* finds both ab.xm and b.xm. The last pattern holds one Greek letter from the
  // middle of the Greek name.
  const std::vector<std::string> Given{"*.exe",        "xm2ase", "-o", Folder, Folder + "?.xm", Folder + "*.ase",
                                       Folder + "*.obj", "--keep-going", Folder + "*b*",
                                       Folder + "*\xCE\xBA*"};
  const std::vector<std::string> Expected{"*.exe",  // the program's own name is never expanded
                                          "xm2ase",
                                          "-o",
                                          Folder,
                                          Folder + "a.xm",
                                          Folder + "b.xm",
                                          Folder + "c.ase",
                                          Folder + "*.obj",  // no match: kept, so its failure names it
                                          "--keep-going",
                                          Folder + "ab.xm",
                                          Folder + "b.xm",
                                          Folder + Greek};  // by a pattern beyond the code page too
  EXPECT_EQ(ExpandWildcards(Given), Expected);
}

// Explorer's order, and a wildcard standing in folder parts too.
TEST(WindowsArguments, WildcardsListInExplorersOrderAndMayStandForFolders) {
  TTempDir Dir;
  const auto Touch = [&](const std::string& Name) {
    ::CloseHandle(::CreateFileW(WideFromUtf8(Dir / Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
  };
  for (const char* Name : {"B.xm", "UPPER.xm", "Zeta.xm", "a.xm", "c.xm", "\xC3\xA4mber.xm", "c1.xm",
                                  "c10.xm", "c2.xm"})
    Touch(Name);
  const std::string Folder = Dir.Path() + "\\";
  // Letter case doesn't decide the order, so B.xm stands between the a names and c.xm, and runs of
  // digits compare as numbers, which puts c2.xm before c10.xm.
  std::vector<std::string> Expected{"meshferry", "xm2ase"};
  for (const char* Name : {"a.xm", "\xC3\xA4mber.xm", "B.xm", "c.xm", "c1.xm", "c2.xm", "c10.xm", "UPPER.xm",
                                  "Zeta.xm"})
    Expected.push_back(Folder + Name);
  EXPECT_EQ(ExpandWildcards({"meshferry", "xm2ase", Folder + "*.xm"}), Expected);

  // The parent comes first because CreateDirectoryW makes only the last folder of a path. The
  // entry tree\c.xm is a folder despite its ending.
  for (const char* Sub : {"tree", "tree\\b", "tree\\a10", "tree\\a9", "tree\\empty", "tree\\c.xm"})
    ::CreateDirectoryW(WideFromUtf8(Dir / Sub).c_str(), nullptr);
  for (const char* Name : {"tree\\b\\y.xm", "tree\\a10\\x.xm", "tree\\a9\\x.xm", "tree\\a9\\w.xm",
                                  "tree\\top.xm", "tree\\b\\n.ase"})
    Touch(Name);
  const std::string Tree = Folder + "tree\\";
  // Each pattern expands on its own and repeats are kept: a9\x.xm and a10\x.xm match the first two
  // patterns and so appear twice. The file top.xm lies directly in tree, one level too high for
  // the first pattern.
  EXPECT_EQ(ExpandWildcards({"meshferry", Tree + "*\\*.xm", Tree + "a*\\x.xm", Tree + "*\\none.xm"}),
            (std::vector<std::string>{"meshferry", Tree + "a9\\w.xm", Tree + "a9\\x.xm", Tree + "a10\\x.xm", Tree + "b\\y.xm",
                                      Tree + "a9\\x.xm", Tree + "a10\\x.xm",
                                      Tree + "*\\none.xm"}));  // no match: kept
}

}  // namespace
}  // namespace meshferry
