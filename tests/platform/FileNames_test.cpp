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

// Pairs as Explorer lists them: the first strictly before the second.
TEST(ExplorerNameBefore, ListsNamesAsExplorerDoes) {
  const struct {
    const char* First;
    const char* Second;
  } Cases[] = {
      {"a.xm", "B.xm"},                      // letter case aside
      {"B.xm", "c.xm"},
      {"c.xm", "UPPER.xm"},
      {"a.xm", "\xC3\xA4mber.xm"},           // an accented letter beside its plain one,
      {"\xC3\xA4mber.xm", "B.xm"},           // not after every ASCII letter
      {"Zeta.xm", "\xE5\x87\xBA.xm"},       // letters beyond Latin after the Latin ones
      {"c1.xm", "c2.xm"},                    // digit runs as numbers
      {"c2.xm", "c10.xm"},
      {"c9.xm", "c010.xm"},                  // leading zeros count for nothing...
      {"c01.xm", "c1.xm"},                   // ...but order equal numbers by their bytes
      {"c.xm", "c1.xm"},                     // punctuation before digits
      {"c1.xm", "ca.xm"},                    // digits before letters
      {"_x.xm", "1.xm"},
      {"A.xm", "a.xm"},                      // equal but for case: bytes decide
      {"a", "a.xm"},                         // a name before the longer names it begins
      {"x99999999999999999999.xm", "x100000000000000000000.xm"},  // beyond any integer type
  };
  for (const auto& Case : Cases) {
    EXPECT_TRUE(ExplorerNameBefore(Case.First, Case.Second)) << Case.First << " before " << Case.Second;
    EXPECT_FALSE(ExplorerNameBefore(Case.Second, Case.First)) << Case.Second << " not before " << Case.First;
  }
  EXPECT_FALSE(ExplorerNameBefore("c10.xm", "c10.xm"));
  std::vector<std::string> Names{"c10.xm", "ämber.xm", "Zeta.xm", "c2.xm", "a.xm", "UPPER.xm", "c1.xm", "B.xm", "c.xm"};
  std::sort(Names.begin(), Names.end(),
            [](const std::string& A, const std::string& B) { return ExplorerNameBefore(A, B); });
  EXPECT_EQ(Names, (std::vector<std::string>{"a.xm", "ämber.xm", "B.xm", "c.xm", "c1.xm", "c2.xm", "c10.xm",
                                             "UPPER.xm", "Zeta.xm"}));
}

}  // namespace
}  // namespace meshferry
