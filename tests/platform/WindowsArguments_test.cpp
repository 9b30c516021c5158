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

}  // namespace
}  // namespace meshferry
