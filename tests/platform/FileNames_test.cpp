#include "platform/FileNames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace meshferry {
namespace {

struct TMaskCase {
  const char* Name;
  const char* Masks;
  bool Matches;
};

TEST(MatchesMask, TakesTheNamesOfEveryPatternInAnyLetterCase) {
  const TMaskCase Cases[] = {
      {"box.xm", "*.xm", true},
      {"BOX.XM", "*.xm", true},
      {"Box.Ase", "*.ase", true},
      {"a.b.xm", "*.xm", true},
      {".xm", "*.xm", true},
      {"box.xml", "*.xm", false},
      {"box.xm.bak", "*.xm", false},
      {"boxxm", "*.xm", false},
      {"box.ase", "*.xm", false},
      {"ab", "a?", true},
      {"a", "a?", false},
      {"a.b.c", "*.*.*", true},
      {"abcabd", "*abd", true},  // the star gives back what the first "ab" took
      {"abcabc", "*abd", false},
      // Letter case is ASCII's alone; other bytes match only themselves.
      {"\xC3\xA9.xm", "\xC3\x89.xm", false},
      {"[a].xm", "[a].xm", true},
      {"a.xm", "[a].xm", false},
      // Lists: any one pattern takes a name.
      {"ship.glb", "*.glb;*.gltf", true},
      {"SHIP.GLTF", "*.glb;*.gltf", true},
      {"ship.gl", "*.glb;*.gltf", false},
      {"ship.glb;*.gltf", "*.glb", false},
      {"box.xm", "*.ase;*.xm;*.obj", true},
      {"", "", true},
      {"box.xm", "", false},
      {"box.xm", "*.ase;", false},
      {"", "*.ase;", true},
  };
  for (const TMaskCase& Case : Cases)
    EXPECT_EQ(MatchesMask(Case.Name, Case.Masks), Case.Matches)
        << '"' << Case.Name << "\" against \"" << Case.Masks << '"';
}

TEST(NameBefore, LetterCaseAsideFirstThenBytes) {
  struct TOrderCase {
    const char* First;
    const char* Second;
  };
  // First comes strictly before Second.
  const TOrderCase Cases[] = {
      {"a.xm", "B.xm"},            // letter case aside, though 'B' is the smaller byte
      {"A.xm", "a.xm"},            // equal but for case: bytes decide
      {"B.xm", "b.XM"},
      {"_x.xm", "a.xm"},           // '_' lies below the small letters
      {"_x.xm", "Z.xm"},           // and so below every letter
      {"a", "a.xm"},               // a name before the longer names it begins
      {"AB", "ab"},
      {"z.xm", "\xC3\xA9.xm"},     // bytes above 127 after the letters, as unsigned values
  };
  for (const TOrderCase& Case : Cases) {
    EXPECT_TRUE(NameBefore(Case.First, Case.Second)) << Case.First << " before " << Case.Second;
    EXPECT_FALSE(NameBefore(Case.Second, Case.First)) << Case.Second << " not before " << Case.First;
  }
  EXPECT_FALSE(NameBefore("a.xm", "a.xm"));
}

TEST(NameBefore, SortsAFolderAsTheListsShowIt) {
  std::vector<std::string> Names{"b.XM", "_x.xm", "B.xm", "a.xm", "A.xm", "Ab.xm", "aa.xm"};
  std::sort(Names.begin(), Names.end(), [](const std::string& A, const std::string& B) { return NameBefore(A, B); });
  EXPECT_EQ(Names, (std::vector<std::string>{"_x.xm", "A.xm", "a.xm", "aa.xm", "Ab.xm", "B.xm", "b.XM"}));
}

}  // namespace
}  // namespace meshferry
