/*
 * Table-driven checks of how error text is built: the shortening of quoted input, and the wording
 * of a place in a file. Each row pairs an input with its exact expected text, and a place is also
 * sent through a thrown type's object and read back.
 */
#include "platform/Error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace meshferry {
namespace {

struct TQuoteCase {
  const char* Name;
  std::string Token;
  std::string Quoted;
};

TEST(QuotedToken, KeepsUpTo64BytesAndCutsLongerOnesOutsideAUtf8Character) {
  // 61 bytes plus the three dots make 64. The shorter runs put a multi-byte character across that
  // cut or right up to it: 59 + 2 fits, 59 + 3 does not.
  const std::string A61(61, 'a'), A60(60, 'a'), A59(59, 'a'), A58(58, 'a');
  const std::vector<TQuoteCase> Cases{
      {"empty", "", ""},
      {"64 bytes", std::string(64, 'a'), std::string(64, 'a')},
      {"65 bytes", std::string(65, 'a'), A61 + "..."},
      {"50 MB", std::string(50'000'000, '{'), std::string(61, '{') + "..."},
      // A two-byte character on bytes 60 and 61 goes whole.
      {"e acute across the cut", A60 + "\xC3\xA9" + std::string(10, 'b'), A60 + "..."},
      {"e acute before the cut", A59 + "\xC3\xA9" + std::string(10, 'b'), A59 + "\xC3\xA9..."},
      // Three and four bytes a character.
      {"euro across the cut", A59 + "\xE2\x82\xAC" + std::string(10, 'b'), A59 + "..."},
      {"emoji across the cut", A58 + "\xF0\x9F\x98\x80" + std::string(10, 'b'), A58 + "..."},
      {"emoji ending at the cut", std::string(57, 'a') + "\xF0\x9F\x98\x80" + std::string(10, 'b'),
       std::string(57, 'a') + "\xF0\x9F\x98\x80..."},
      // Bytes that are no UTF-8 (8-bit text of another code page) are cut at 61.
      {"no UTF-8", std::string(100, '\xA9'), std::string(61, '\xA9') + "..."},
  };
  for (const TQuoteCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(QuotedToken(Case.Token), Case.Quoted);
    // Checked apart from the exact text, so a wrong expectation in a new row cannot loosen the
    // bound.
    EXPECT_LE(QuotedToken(Case.Token).size(), 64u);
  }
}

TEST(ErrorPlace, IsWordedAsCompilersAndGnuToolsWordIt) {
  struct TCase {
    TErrorPlace Place;
    std::string Text;
    std::string Message;
  };
  const std::vector<TCase> Cases{
      {{}, "", "ship.ase: Brackets do not match!"},
      {{12, -1, {}}, "line 12", "ship.ase:12: Brackets do not match!"},
      {{0, 20, "index count"}, "byte 20 (index count)", "ship.ase: byte 20 (index count): Brackets do not match!"},
      {{0, 0, {}}, "byte 0", "ship.ase: byte 0: Brackets do not match!"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    EXPECT_EQ(PlaceText(Case.Place), Case.Text);
    EXPECT_EQ(MessageAt("ship.ase", Case.Place, "Brackets do not match!"), Case.Message);
    // The place stays out of what(), so MessageAt can add it without it appearing twice.
    EXPECT_EQ(Error("Brackets do not match!", Case.Place).what(), std::string("Brackets do not match!"));
    EXPECT_EQ(PlaceText(PlaceOf(Error("x", Case.Place))), Case.Text);
  }
  // An exception that carries no place yields an unknown one instead of failing.
  EXPECT_FALSE(PlaceOf(std::runtime_error("x")).Known());
}

}  // namespace
}  // namespace meshferry
