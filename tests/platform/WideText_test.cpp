#include <gtest/gtest.h>

#include "platform/WideText.h"

namespace meshferry {
namespace {

TEST(WideText, EveryKindOfNameGoesThereAndBackUnchanged) {
  struct {
    const char* Utf8;
    std::u16string Utf16;
  } Cases[] = {
      {"box.xm", u"box.xm"},
      {"caf\xC3\xA9.ase", u"caf\u00E9.ase"},                      // two bytes
      {"\xE2\x82\xAC \xE8\x88\xB9", u"\u20AC \u8239"},            // three bytes
      {"\xF0\x9D\x84\x9E.xm", u"\U0001D11E.xm"},                  // four bytes: a surrogate pair
      {"a\xED\xA0\x80" "b", std::u16string{u'a', 0xD800, u'b'}},  // unpaired high surrogate
      {"\xED\xB0\x80", std::u16string{0xDC00}},                   // unpaired low surrogate, alone
      {"\xED\xA0\x80\xE2\x82\xAC", std::u16string{0xD800, 0x20AC}},  // high surrogate before no low one
      {"", u""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Utf8);
    EXPECT_EQ(Utf16FromUtf8(Case.Utf8), Case.Utf16);
    EXPECT_EQ(Utf8FromUtf16(Case.Utf16), Case.Utf8);
  }
}

TEST(WideText, BytesThatAreNoUtf8BecomeReplacementCharacters) {
  struct {
    const char* Utf8;
    std::u16string Utf16;
  } Cases[] = {
      {"a\x80" "b", u"a\uFFFDb"},               // a follower without a leader
      {"\xC3", u"\uFFFD"},                      // cut short at the end
      {"\xE2\x82" "x", u"\uFFFDx"},             // cut short before a plain byte, which stays
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // overlong "/": no slash may sneak in
      {"\xE0\x80\xAF", u"\uFFFD"},              // overlong in three bytes
      {"\xF4\x90\x80\x80", u"\uFFFD"},          // beyond U+10FFFF
      {"\xFF", u"\uFFFD"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Utf8);
    EXPECT_EQ(Utf16FromUtf8(Case.Utf8), Case.Utf16);
  }
}

}  // namespace
}  // namespace meshferry
