#include <gtest/gtest.h>

#include <cstdio>
#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "AseTestSupport.h"
#include "ase/ReferenceTokenStream.h"

namespace meshferry {
namespace {

using testing::ErrorOf;

std::vector<std::string> AllTokens(TTokenStream& Stream) {
  std::vector<std::string> Tokens;
  for (std::string_view Token = Stream.NextToken(); !Token.empty(); Token = Stream.NextToken())
    Tokens.emplace_back(Token);
  return Tokens;
}

struct TTokenCase {
  std::string Text;
  std::vector<std::string> Tokens;
};

class TokenSplitting : public ::testing::TestWithParam<TTokenCase> {};

TEST_P(TokenSplitting, GivesTheTokensThenTheEmptyTokenForGood) {
  const TTokenCase& Case = GetParam();
  TTokenStream Stream = TTokenStream::OverBytes(Case.Text);
  EXPECT_EQ(AllTokens(Stream), Case.Tokens);
  EXPECT_EQ(Stream.NextToken(), "");
  EXPECT_EQ(Stream.NextToken(), "");
  EXPECT_EQ(Stream.Level(), 0);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Separators, TokenSplitting,
    ::testing::Values(TTokenCase{"", {}}, TTokenCase{" \t\r\n ", {}}, TTokenCase{"a\tb", {"a", "b"}},
                      TTokenCase{"a\r\nb", {"a", "b"}}, TTokenCase{"a  b", {"a", "b"}},
                      TTokenCase{"a\rb\nc", {"a", "b", "c"}}, TTokenCase{"\r\n  *KEY 12", {"*KEY", "12"}},
                      // The last line needs no line break.
                      TTokenCase{"*A 1\r\n*B 2", {"*A", "1", "*B", "2"}},
                      // Only the five separators split: other control bytes, punctuation,
                      // quotes and bytes above 127 belong to tokens.
                      TTokenCase{"a\x01" "b\x0B" "c\x0C" "d", {"a\x01" "b\x0B" "c\x0C" "d"}},
                      TTokenCase{"\"two words\" x,y;z", {"\"two", "words\"", "x,y;z"}},
                      TTokenCase{"caf\xC3\xA9 \xFF", {"caf\xC3\xA9", "\xFF"}},
                      // The first NUL ends the text; nothing after it is ever seen.
                      TTokenCase{"a b\0c d"s, {"a", "b"}}, TTokenCase{"ab\0"s, {"ab"}},
                      // (NUL then "*" would be UTF-16 text without its mark.)
                      TTokenCase{"\0 *SCENE {"s, {}},
                      // Runs and tokens longer than the block scan's 64 bytes.
                      TTokenCase{std::string(70, ' ') + "x" + std::string(130, '\t') + "\r\n",
                                 {"x"}},
                      TTokenCase{std::string(63, ' ') + std::string(66, 'y') + " z",
                                 {std::string(66, 'y'), "z"}},
                      TTokenCase{"-49.7214469909668\t\t*MESH_VERTEX_LIST_AND_MORE\x01x",
                                 {"-49.7214469909668", "*MESH_VERTEX_LIST_AND_MORE\x01x"}}));

// The block scanner against the plain definition: a token is a maximal run
// of bytes outside the five separators. (No braces, which would move Level:
// only the tokens are compared here.)
TEST(TokenStream, SplitsLikeTheByteByByteRuleOnMixedText) {
  const std::string Alphabet = " \t\r\n\x01\x1F!\"()09*AZaz\x7F\x80\xFF";
  std::string Text;
  std::uint32_t Seed = 12345;
  for (int I = 0; I < 20000; ++I) {
    Seed = Seed * 1103515245u + 12345u;
    const char Byte = Alphabet[(Seed >> 16) % Alphabet.size()];
    // Long runs of one kind now and then, to cross the window either way.
    Text.append((Seed >> 8) % 23 == 0 ? 1 + (Seed >> 4) % 40 : 1, Byte);
  }
  std::vector<std::string> Expected;
  std::string Current;
  for (char Byte : Text) {
    const bool Separator = Byte == ' ' || Byte == '\t' || Byte == '\r' || Byte == '\n';
    if (!Separator) Current += Byte;
    if (Separator && !Current.empty()) Expected.push_back(std::exchange(Current, std::string()));
  }
  if (!Current.empty()) Expected.push_back(Current);
  TTokenStream Stream = TTokenStream::OverBytes(Text);
  EXPECT_EQ(AllTokens(Stream), Expected);
}

// Of the 255 bytes that can stand between two others (a NUL ends the text),
// exactly tab, LF, CR and blank split them, with every scan; the reference
// stream's default syntax is the same.
TEST(TokenStream, SeparatorsAreExactlyNulTabLfCrAndBlank) {
  for (TTokenScan How : {TTokenScan::Fastest, TTokenScan::BlockPortable, TTokenScan::ByteAtATime}) {
    std::vector<int> Splitting;
    for (int Byte = 1; Byte < 256; ++Byte) {
      const std::string Text = "x" + std::string(1, static_cast<char>(Byte)) + "y";
      TTokenStream Stream = TTokenStream::OverBytes(Text, TReadOptions{.Scan = How});
      if (AllTokens(Stream).size() == 2) Splitting.push_back(Byte);
      EXPECT_EQ(Stream.Level(), 0) << Byte;
    }
    EXPECT_EQ(Splitting, (std::vector<int>{9, 10, 13, 32}));
  }
  const TTokenSyntax Default;
  std::vector<int> Members;
  for (int Byte = 0; Byte < 256; ++Byte)
    if (Default.Separators.Contains(static_cast<char>(Byte))) Members.push_back(Byte);
  EXPECT_EQ(Members, (std::vector<int>{0, 9, 10, 13, 32}));
  EXPECT_EQ(Default.OpenBrace, "{");
  EXPECT_EQ(Default.CloseBrace, "}");
}

TEST(TokenStream, TextEndsBeforeTheFirstNul) {
  const std::string Bytes = "*A 1\0*B 2"s;
  TTokenStream Stream = TTokenStream::OverBytes(Bytes);
  EXPECT_EQ(Stream.Text(), "*A 1");
  EXPECT_EQ(Stream.Position(), 1);
}

// Large texts are searched for their NUL in stretches side by side; the
// first NUL wins wherever the stretches begin.
TEST(TokenStream, ALargeTextEndsBeforeItsFirstNulToo) {
  constexpr std::size_t kMiB = 1 << 20;
  std::string Bytes(40 * kMiB, 'a');
  for (std::size_t At = 1; At < Bytes.size(); At += 7) Bytes[At] = ' ';
  TExecutor Four(4);
  const TReadOptions SideBySide{.Executor = &Four};
  EXPECT_EQ(TTokenStream::OverBytes(Bytes, SideBySide).Text().size(), Bytes.size());
  for (std::size_t Nul : {std::size_t{0}, 8 * kMiB - 1, 8 * kMiB, 33 * kMiB + 5, Bytes.size() - 1}) {
    std::string WithNul = Bytes;
    WithNul[Nul] = '\0';
    // A second NUL in a later stretch is never the end.
    if (Nul + 9 * kMiB < WithNul.size()) WithNul[Nul + 9 * kMiB] = '\0';
    EXPECT_EQ(TTokenStream::OverBytes(WithNul, SideBySide).Text().size(), Nul);
  }
}

TEST(TokenStream, PositionPointsAtTheSeparatorThatEndedTheToken) {
  TTokenStream Stream = TTokenStream::OverBytes("ab  cd");
  Stream.NextToken();
  EXPECT_EQ(Stream.Position(), 3);
  Stream.NextToken();
  EXPECT_EQ(Stream.Position(), 7);
  Stream.NextToken();
  EXPECT_EQ(Stream.Position(), 7);
}

TEST(TokenStream, LevelCountsBraceTokensOnly) {
  TTokenStream Stream = TTokenStream::OverBytes("{ { x{ }y {} \"{\" } }");
  std::vector<int> Levels;
  for (std::string_view Token = Stream.NextToken(); !Token.empty(); Token = Stream.NextToken())
    Levels.push_back(Stream.Level());
  EXPECT_EQ(Levels, (std::vector<int>{1, 2, 2, 2, 2, 2, 1, 0}));
}

TEST(TokenStream, CloseBraceWithoutOpenRaisesAndLeavesLevelAtMinusOne) {
  TTokenStream Stream = TTokenStream::OverBytes("} more");
  EXPECT_EQ(ErrorOf([&] { Stream.NextToken(); }), "Brackets do not match!");
  EXPECT_EQ(Stream.Level(), -1);
}

// What a stream hands out from where it stands: every token with the
// position and level after it, to the end of the text or the first error.
struct TRest {
  std::vector<std::string> Tokens;
  std::vector<std::int32_t> Positions;
  std::vector<std::int32_t> Levels;
  std::string Error;
  bool operator==(const TRest&) const = default;
};

template <class Stream>
TRest RestOf(Stream& From) {
  TRest Rest;
  Rest.Error = ErrorOf([&] {
    for (std::string_view Token = "?"; !Token.empty();) {
      Token = From.NextToken();
      Rest.Tokens.emplace_back(Token);
      Rest.Positions.push_back(From.Position());
      Rest.Levels.push_back(From.Level());
    }
  });
  return Rest;
}

// Texts whose tokens move Level up and down, one of them to a "}" too many.
const std::string kMarkTexts[] = {"{ a { b } c } d", "*A \"two words\"\r\n{ 1 2 }\r\n} tail", "x", ""};

// Wherever a mark is made, rewinding to it hands out what came after it
// again, as the reference stream hands it out, Level included.
TEST(StreamMarks, RewindHandsOutTheSameTokensAgain) {
  for (const std::string& Text : kMarkTexts) {
    TReferenceTokenStream Whole = TReferenceTokenStream::OverBytes(Text);
    const std::size_t Handed = RestOf(Whole).Tokens.size();
    for (std::size_t Ahead = 0; Ahead < Handed; ++Ahead) {
      SCOPED_TRACE(Text + ", marked after " + std::to_string(Ahead) + " tokens");
      TTokenStream Stream = TTokenStream::OverBytes(Text);
      TReferenceTokenStream Reference = TReferenceTokenStream::OverBytes(Text);
      for (std::size_t Token = 0; Token < Ahead; ++Token) {
        Stream.NextToken();
        Reference.NextToken();
      }
      const TStreamMark Mark = Stream.Mark();
      EXPECT_EQ(Mark.Position, Reference.Position());
      EXPECT_EQ(Mark.Level, Reference.Level());
      const TRest First = RestOf(Stream);
      Stream.Rewind(Mark);
      EXPECT_EQ(Stream.Position(), Mark.Position);
      EXPECT_EQ(Stream.Level(), Mark.Level);
      EXPECT_EQ(RestOf(Stream), First);
      EXPECT_EQ(First, RestOf(Reference));
    }
  }
}

// A reader that took a block's bytes itself skips past them: the stream
// then stands where handing out the block's tokens would have left it.
TEST(StreamMarks, SkipToPassesOverWhatTheCallerReadAndKeepsLevel) {
  const std::string Text = "{ *LIST { 1 { 2 } 3 }\r\n*NEXT } }";
  TReferenceTokenStream Reference = TReferenceTokenStream::OverBytes(Text);
  for (int Token = 0; Token < 9; ++Token) Reference.NextToken();
  ASSERT_EQ(Text.substr(0, Reference.Offset()), "{ *LIST { 1 { 2 } 3 }");
  TTokenStream Stream = TTokenStream::OverBytes(Text);
  Stream.NextToken();
  Stream.NextToken();
  Stream.SkipTo(Reference.Offset());
  EXPECT_EQ(Stream.Position(), Reference.Position());
  EXPECT_EQ(Stream.Level(), 1);
  EXPECT_EQ(RestOf(Stream), RestOf(Reference));

  // Into the middle of a token, whose rest is then a token; to the end.
  TTokenStream Middle = TTokenStream::OverBytes(Text);
  Middle.SkipTo(Text.find("EXT"));
  EXPECT_EQ(Middle.NextToken(), "EXT");
  Middle.SkipTo(Text.size());
  EXPECT_EQ(Middle.NextToken(), "");
  // Never back, never beyond the text.
  EXPECT_THROW(Middle.SkipTo(Text.size() - 1), std::logic_error);
  TTokenStream Fresh = TTokenStream::OverBytes(Text);
  EXPECT_THROW(Fresh.SkipTo(Text.size() + 1), std::logic_error);
  EXPECT_EQ(Fresh.Position(), 1);
}

struct TStripCase {
  std::string In;
  std::string Out;
};

class StripQuotesCases : public ::testing::TestWithParam<TStripCase> {};

TEST_P(StripQuotesCases, RemovesAtMostOneQuoteAtEachEnd) {
  EXPECT_EQ(StripQuotes(GetParam().In), GetParam().Out);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, StripQuotesCases,
    ::testing::Values(TStripCase{"\"XmMesh\"", "XmMesh"}, TStripCase{"'mixed\"", "mixed"},
                      TStripCase{"\"front only", "front only"}, TStripCase{"back only'", "back only"},
                      TStripCase{"\"\"doubled\"\"", "\"doubled\""}, TStripCase{"\"", ""}, TStripCase{"'", ""},
                      TStripCase{"\"\"", ""}, TStripCase{"", ""}, TStripCase{"in\"side", "in\"side"}));

struct TQuotedCase {
  std::string Text;
  std::string Value;
  std::string NextToken;  // what the stream hands out after the value
};

class QuotedValues : public ::testing::TestWithParam<TQuotedCase> {};

TEST_P(QuotedValues, JoinTheirWordsWithOneBlank) {
  TTokenStream Stream = TTokenStream::OverBytes(GetParam().Text);
  EXPECT_EQ(ReadQuotedText(Stream), GetParam().Value);
  EXPECT_EQ(Stream.NextToken(), GetParam().NextToken);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, QuotedValues,
    ::testing::Values(TQuotedCase{"\"XmMesh\"\r\n\t*NODE_TM", "XmMesh", "*NODE_TM"},
                      TQuotedCase{"\"AsciiExport of xbox xm by brox\"\r\n", "AsciiExport of xbox xm by brox", ""},
                      TQuotedCase{"\"two  words\" x", "two words", "x"},
                      TQuotedCase{"\"tab\tand\r\nbreak\" x", "tab and break", "x"},
                      TQuotedCase{"\"\" x", "", "x"},
                      // A value that begins with a blank ends at its lone first quote.
                      TQuotedCase{"\" leading blank\" x", "", "leading"},
                      // An unquoted value runs on to the first token ending in a double quote.
                      TQuotedCase{"run on here\" x", "run on here", "x"},
                      // Only the double quote ends a value; single quotes are merely stripped.
                      TQuotedCase{"'single' still\" x", "single' still", "x"}));

TEST(QuotedText, EndOfTextInsideTheValueIsUnterminated) {
  TTokenStream Stream = TTokenStream::OverBytes("\"never ends\r\n");
  EXPECT_EQ(ErrorOf([&] { ReadQuotedText(Stream); }), "Unterminated string!");
  TTokenStream Empty = TTokenStream::OverBytes("   ");
  EXPECT_EQ(ErrorOf([&] { ReadQuotedText(Empty); }), "Unterminated string!");
}

TEST(TokenStream, ReadsAFileWhateverItsLineBreaks) {
  const std::string Path = ::testing::TempDir() + "/meshferry-token-stream.ase";
  std::ofstream(Path, std::ios::binary) << "*A\r1\n\r*B\r\n2\0*C 3"s;
  TTokenStream Stream(Path);
  EXPECT_EQ(AllTokens(Stream), (std::vector<std::string>{"*A", "1", "*B", "2"}));
  std::remove(Path.c_str());
}

TEST(TokenStream, MissingFileNamesItsAbsolutePath) {
  const std::string Message = ErrorOf([] { TTokenStream Stream("no-such-dir/missing.ase"); });
  EXPECT_EQ(Message.rfind("Cannot open file \"/", 0), 0u) << Message;
  EXPECT_NE(Message.find("no-such-dir/missing.ase\". "), std::string::npos) << Message;
}

}  // namespace
}  // namespace meshferry
