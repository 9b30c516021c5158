// The plain text work behind the command line's Windows habits and the
// answers of the overwrite question, the same on every system.
#include "cli/WindowsHabits.h"

#include <gtest/gtest.h>

#include <set>

#include "cli/OverwriteAnswer.h"

namespace meshferry {
namespace {

TEST(OverwriteAnswer, TakesUnzipsAnswersAndNothingElse) {
  using A = TOverwriteAnswer;
  const struct {
    const char* Typed;
    std::optional<A> Answer;
  } Cases[] = {
      {"y", A::Yes},      {"Y", A::Yes},    {"yes", A::Yes},  {"YES", A::Yes},  {" y\r", A::Yes},
      {"n", A::No},       {"no", A::No},    {"No", A::No},    {"NO", A::No},
      {"N", A::None},     {"none", A::None}, {"None", A::None}, {"N\r", A::None},
      {"A", A::All},      {"a", A::All},    {"all", A::All},  {"All", A::All},
      {"", std::nullopt}, {"ja", std::nullopt}, {"yess", std::nullopt}, {"y n", std::nullopt},
      {"nein", std::nullopt}, {"r", std::nullopt}, {"\r", std::nullopt},
  };
  for (const auto& Case : Cases) EXPECT_EQ(OverwriteAnswerOf(Case.Typed), Case.Answer) << '"' << Case.Typed << '"';
}

TEST(WindowsHabits, SlashQuestionMarkAsksForHelp) {
  EXPECT_TRUE(AsksForHelp("/?"));
  EXPECT_TRUE(AsksForHelp("-?"));
  for (const char* Other : {"?", "/??", "--help", "/h", "a?.xm"}) EXPECT_FALSE(AsksForHelp(Other)) << Other;
}

TEST(WindowsHabits, AQuoteKeptByATrailingBackslashIsExplained) {
  // What Windows makes of: -o "C:\meshes\ase\" cube.xm
  const std::string Text = QuoteAfterBackslashText({"meshferry", "xm2ase", "-o", "C:\\meshes\\ase\" cube.xm"});
  EXPECT_EQ(Text,
            "the argument 'C:\\meshes\\ase\" cube.xm' holds a quote: Windows keeps a quote that follows a backslash "
            "and joins what comes after it to this argument; drop the trailing backslash (\"C:\\meshes\\ase\", not "
            "\"C:\\meshes\\ase\\\")");
  EXPECT_EQ(QuoteAfterBackslashText({"meshferry", "xm2ase", "-o", "C:\\meshes\\ase", "cube.xm"}), "");
  // An object's name may hold a quote.
  EXPECT_EQ(QuoteAfterBackslashText({"meshferry", "ase2xm", "--object", "Box \"1\"", "yard.ase"}), "");
  EXPECT_EQ(QuoteAfterBackslashText({"meshferry", "ase2xm", "--object=Box \"1\"", "yard.ase"}), "");
  // The program's own name is Windows' business.
  EXPECT_EQ(QuoteAfterBackslashText({"\"meshferry\"", "xm2ase", "cube.xm"}), "");
}

TEST(WindowsHabits, FilesWithoutACommandAreDroppedFiles) {
  const std::set<std::string> Existing{"C:\\game\\cube.xm", "xm2ase", "C:\\game"};
  const auto Exists = [&](const std::string& Path) { return Existing.count(Path) != 0; };
  const std::vector<std::string> Commands{"xm2ase", "info"};
  using TArgs = std::vector<std::string>;
  const struct {
    TArgs Arguments;
    TArgs Dropped;
  } Cases[] = {
      {{"meshferry", "C:\\game\\cube.xm", "C:\\game\\ship.ase"}, {"C:\\game\\cube.xm", "C:\\game\\ship.ase"}},
      {{"meshferry", "C:\\game"}, {"C:\\game"}},  // a folder too: the run says what it makes of it
      {{"meshferry"}, {}},
      {{"meshferry", "C:\\game\\missing.xm"}, {}},          // a mistyped command stays a usage error
      {{"meshferry", "xm2ase", "C:\\game\\cube.xm"}, {}},   // a command, though a file has its name
      {{"meshferry", "XM2ASE", "C:\\game\\cube.xm"}, {}},   // in any letter case
      {{"meshferry", "C:\\game\\cube.xm", "-o", "out"}, {}},  // options need a command
      {{"meshferry", "C:\\game\\cube.xm", "/?"}, {}},
  };
  for (const auto& Case : Cases) EXPECT_EQ(DroppedFiles(Case.Arguments, Commands, Exists), Case.Dropped);
}

}  // namespace
}  // namespace meshferry
