#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "AseTestSupport.h"
#include "support/TempDir.h"
#include "ase/BlockScanner.h"
#include "ase/ChunkTokens.h"
#include "ase/ReferenceTokenStream.h"

namespace meshferry {
namespace {

using testing::ErrorOf;

// What a stream hands out, step by step: each token with the position, level
// and line number after it, and the message that stopped it, if any.
struct TScanRecord {
  std::vector<std::string> Tokens;
  std::vector<std::int64_t> Positions;
  std::vector<std::int32_t> Levels;
  std::vector<std::int64_t> Lines;
  std::string Error;
};

// Lines are counted from the text's start, so only every LineEvery-th token's
// is taken on long texts.
template <class Stream>
TScanRecord Record(Stream& From, std::size_t LineEvery) {
  TScanRecord Record;
  Record.Error = ErrorOf([&] {
    for (std::size_t Count = 0;; ++Count) {
      const std::string_view Token = From.NextToken();
      Record.Tokens.emplace_back(Token);
      Record.Positions.push_back(From.Position());
      Record.Levels.push_back(From.Level());
      if (Count % LineEvery == 0) Record.Lines.push_back(From.LineNumber());
      if (Token.empty()) break;
    }
  });
  return Record;
}

TScanRecord Scan(std::string_view Text, TTokenScan How, std::size_t LineEvery = 1) {
  TTokenStream Stream = TTokenStream::OverBytes(Text, TReadOptions{.Scan = How});
  return Record(Stream, LineEvery);
}

TScanRecord ScanByDefinition(std::string_view Text, TTokenSyntax Syntax = {}, std::size_t LineEvery = 1) {
  TReferenceTokenStream Stream = TReferenceTokenStream::OverBytes(Text, std::move(Syntax));
  return Record(Stream, LineEvery);
}

void ExpectSameScan(const TScanRecord& Expected, const TScanRecord& Actual) {
  EXPECT_EQ(Actual.Tokens, Expected.Tokens);
  EXPECT_EQ(Actual.Positions, Expected.Positions);
  EXPECT_EQ(Actual.Levels, Expected.Levels);
  EXPECT_EQ(Actual.Lines, Expected.Lines);
  EXPECT_EQ(Actual.Error, Expected.Error);
}

constexpr TTokenScan kScans[] = {TTokenScan::Fastest, TTokenScan::BlockPortable, TTokenScan::BlockSse2,
                                 TTokenScan::BlockAvx2, TTokenScan::ByteAtATime};

// The tokens the list readers' chunk index hands out over the stream's text,
// with every classifier, against the stream's: all of them, or as many as
// the stream handed out before a "}" too many stopped it.
void ExpectChunkTokensAgree(std::string_view Text, const TScanRecord& Expected) {
  // The text as the stream holds it: cut at its first NUL, 8-bit.
  const TTokenStream Prepared = TTokenStream::OverBytes(Text);
  const std::string_view Cut = Prepared.Text();
  for (TBlockClassifier Form : {TBlockClassifier::Portable, TBlockClassifier::Sse2, TBlockClassifier::Avx2}) {
    const TSeparatorMaskFunction Classify = SeparatorMaskFunction(Form);
    if (Classify == nullptr) continue;
    SCOPED_TRACE(static_cast<int>(Form));
    TChunkTokens Chunk(Cut.data(), Cut.data() + Cut.size(), Cut.data() + Cut.size(), Classify);
    std::vector<std::string> Actual;
    for (std::string_view Token = Chunk.Next();; Token = Chunk.Next()) {
      Actual.emplace_back(Token);
      if (Token.empty()) break;
    }
    EXPECT_EQ(Chunk.Next(), "") << "after the end";
    if (Expected.Error == "<no error>") {
      EXPECT_EQ(Actual, Expected.Tokens);
    } else {
      ASSERT_LE(Expected.Tokens.size(), Actual.size());
      EXPECT_TRUE(std::equal(Expected.Tokens.begin(), Expected.Tokens.end(), Actual.begin()));
    }
  }
}

// Every scan of the production stream against the reference stream's
// byte-at-a-time definition on Text, and the list readers' chunk index too.
// A classifier this processor lacks is skipped, and said so.
void ExpectEveryScanAgrees(std::string_view Text, std::size_t LineEvery = 1) {
  const TScanRecord Reference = ScanByDefinition(Text, {}, LineEvery);
  ExpectChunkTokensAgree(Text, Reference);
  for (TTokenScan How : kScans) {
    SCOPED_TRACE(static_cast<int>(How));
    if (!ScanAvailable(How)) {
      std::cout << "block classifier " << static_cast<int>(How) << " is not available here\n";
      continue;
    }
    ExpectSameScan(Reference, Scan(Text, How, LineEvery));
  }
}

// Texts at the edges of the rules: braces glued to tokens and alone, a "}"
// too many (the error, and where the stream stands when it comes), every
// form of line break, a NUL, a byte-order mark and UTF-16.
TEST(BlockScanner, AgreesWithTheDefinitionOnTheEdgesOfTheRules) {
  using namespace std::string_literals;
  const std::string Texts[] = {
      "",
      "   \t\r\n",
      "{ a } b",
      "{a} {{ }} { {",
      "} x",
      "{ } } y z",
      "a\rb\r\nc\n\rd\n\ne",
      "{\r\n\t*KEY 1\r\n}\r\n}\r\n",
      "a b\0c } }"s,
      "\xEF\xBB\xBF{ *A 1 }",
      "\xFF\xFE{\0 \0}\0 \0}\0"s,
      std::string(63, ' ') + "{" + std::string(64, '\n') + "}" + " }",
  };
  for (const std::string& Text : Texts) {
    SCOPED_TRACE(::testing::PrintToString(Text));
    ExpectEveryScanAgrees(Text);
  }
}

TEST(BlockScanner, AgreesWithTheByteLoopOnEveryFixture) {
  std::vector<std::pair<std::string, std::string>> Fixtures{{"writer", testing::WriterAseText()},
                                                            {"max scene", std::string(testing::MaxSceneText())}};
  const char* Source = std::getenv("MESHFERRY_SOURCE_DIR");
  ASSERT_NE(Source, nullptr) << "the test runs under CTest, which names the source folder";
  const std::filesystem::path Root(Source);
  Fixtures.emplace_back("crate.ase", testing::ReadWholeFile(Root / "samples" / "crate.ase"));
  for (const auto& Entry : std::filesystem::directory_iterator(Root / "fuzz" / "corpus"))
    Fixtures.emplace_back(Entry.path().filename().string(), testing::ReadWholeFile(Entry.path()));
  ASSERT_GE(Fixtures.size(), 4u);
  for (const auto& [Name, Text] : Fixtures) {
    SCOPED_TRACE(Name);
    ASSERT_FALSE(Text.empty());
    ExpectEveryScanAgrees(Text);
  }
}

// Random texts over Alphabet, with long runs now and then so that runs and
// tokens cross block edges.
class TRandomTexts {
 public:
  explicit TRandomTexts(std::string Alphabet) : Alphabet_(std::move(Alphabet)) {}
  std::uint32_t Next() {
    Seed_ = Seed_ * 1103515245u + 12345u;
    return Seed_ >> 8;
  }
  std::string Text(std::size_t Length) {
    std::string Text;
    while (Text.size() < Length) {
      const char Byte = Alphabet_[Next() % Alphabet_.size()];
      Text.append(Next() % 17 == 0 ? 1 + Next() % 150 : 1, Byte);
    }
    Text.resize(Length);
    return Text;
  }

 private:
  std::string Alphabet_;
  std::uint32_t Seed_ = 2024;
};

// Random texts over the separators, braces, quotes and a few other bytes;
// every length from 0 to past two blocks, so the text ends at every offset
// of its last block.
TEST(BlockScanner, AgreesWithTheByteLoopOnRandomTexts) {
  TRandomTexts Random(std::string(" \t\r\n{}\"*.-09AZaz\x01\x7F\x80\xFF", 20));
  for (std::size_t Length = 0; Length <= 140; ++Length) {
    for (int Round = 0; Round < 4; ++Round) {
      const std::string Text = Random.Text(Length);
      SCOPED_TRACE(::testing::PrintToString(Text));
      ExpectEveryScanAgrees(Text);
    }
  }
  for (int Round = 0; Round < 20; ++Round) {
    const std::string Text = Random.Text(5000 + Random.Next() % 5000);
    SCOPED_TRACE(Round);
    ExpectEveryScanAgrees(Text, 37);
  }
  // Texts of many thousand tokens, the densest there are, and with one long
  // token among them: the chunk index fills and starts again several times.
  std::string Dense;
  for (int I = 0; I < 12000; ++I) Dense += "x ";
  ExpectEveryScanAgrees(Dense, 101);
  for (std::size_t At : {std::size_t{8190}, std::size_t{8191}, std::size_t{8192}, std::size_t{9000}}) {
    std::string WithLongToken = Dense;
    WithLongToken.replace(At, 5000, std::string(5000, 'y'));
    SCOPED_TRACE(At);
    ExpectEveryScanAgrees(WithLongToken, 101);
  }
}

// The landmarks find what a plain search finds: "}" bytes at the edges of
// the stretches they are kept for, several in one stretch, none for many
// stretches; a NUL somewhere in the middle.
TEST(TextLandmarks, FindWhatAPlainSearchFinds) {
  constexpr std::size_t kStretch = 1 << 16;
  std::string Text(9 * (std::size_t{1} << 20) + 123, 'x');
  const std::vector<std::size_t> Braces = {0,           1,           kStretch - 1, kStretch,    kStretch + 5,
                                           3 * kStretch - 1, 40 * kStretch + 7, 40 * kStretch + 9,
                                           40 * kStretch + 4000, Text.size() - 1};
  for (std::size_t At : Braces) Text[At] = '}';
  const std::size_t Nul = 77 * kStretch + 3;
  Text[Nul] = '\0';
  TExecutor Four(4);
  const TTextLandmarks Landmarks(Text, Four);
  EXPECT_EQ(Landmarks.FirstNul(), Nul);
  auto Plain = [&](std::size_t From) { return std::min(Text.find('}', From), Text.size()); };
  std::vector<std::size_t> Froms = {Text.size(), Text.size() + 10};
  for (std::size_t At : Braces)
    for (std::size_t Near : {At - 1, At, At + 1}) Froms.push_back(Near);
  for (std::size_t Stretch = 0; Stretch * kStretch < Text.size(); Stretch += 7)
    for (std::size_t Near : {Stretch * kStretch - 1, Stretch * kStretch, Stretch * kStretch + 1}) Froms.push_back(Near);
  for (std::size_t From : Froms) {
    if (From > Text.size() + 10) continue;  // the wrap of 0 - 1
    EXPECT_EQ(Landmarks.NextCloseBrace(From), Plain(From)) << "from " << From;
  }

  const TTextLandmarks None(std::string_view("no braces and no end"), SerialExecutor());
  EXPECT_EQ(None.FirstNul(), 20u);
  EXPECT_EQ(None.NextCloseBrace(0), 20u);
  const TTextLandmarks Empty(std::string_view(), SerialExecutor());
  EXPECT_EQ(Empty.FirstNul(), 0u);
  EXPECT_EQ(Empty.NextCloseBrace(0), 0u);
}

// Landmarks filled piece by piece, in any order and a short piece last, as
// a file read on several threads fills them, are those of the whole.
TEST(TextLandmarks, PiecesInAnyOrderGiveTheWhole) {
  constexpr std::size_t kPiece = TPieceVisitor::kPieceBytes;
  std::string Text(3 * kPiece + 70000, 'x');
  for (std::size_t At : {std::size_t{5}, kPiece - 1, kPiece, 2 * kPiece + 65536, Text.size() - 2}) Text[At] = '}';
  Text[kPiece + 17] = '\0';
  const TTextLandmarks Whole(Text, SerialExecutor());
  TTextLandmarks Pieces;
  Pieces.Expect(Text.size());
  for (std::size_t Piece : {3, 1, 0, 2}) Pieces.Visit(Text.data(), Piece * kPiece, std::min(kPiece, Text.size() - Piece * kPiece));
  Pieces.Attach(Text);
  EXPECT_EQ(Pieces.FirstNul(), Whole.FirstNul());
  for (std::size_t From = 0; From < Text.size(); From += 4093)
    ASSERT_EQ(Pieces.NextCloseBrace(From), Whole.NextCloseBrace(From)) << From;
}

// A file large enough to be read in pieces: its text and the search for "}"
// are as for the same bytes in memory, with a byte-order mark (which moves
// the text against the bytes read) and without.
TEST(TextLandmarks, AFileReadInPiecesIsSearchedAsItsText) {
  const testing::TTempDir Folder;
  std::string Bytes(17 * (std::size_t{1} << 20), ' ');
  for (std::size_t At = 1000; At < Bytes.size(); At += 3 * (std::size_t{1} << 20) + 11) Bytes[At] = '}';
  Bytes[Bytes.size() - 100] = '\0';
  TExecutor Pool(4);
  for (const std::string Mark : {"", "\xEF\xBB\xBF"}) {
    SCOPED_TRACE(Mark.size());
    const std::string Path = Folder / "large.ase";
    std::ofstream(Path, std::ios::binary) << Mark << Bytes;
    const TTokenStream FromFile(Path, TReadOptions{.Executor = &Pool});
    const std::string_view Expected = std::string_view(Bytes).substr(0, Bytes.size() - 100);
    ASSERT_EQ(FromFile.Text(), Expected);
    for (std::size_t From = 0; From < Expected.size(); From += 99991)
      ASSERT_EQ(FromFile.NextCloseBrace(From), std::min(Expected.find('}', From), Expected.size())) << From;
  }
}

// A stream's text ends at its first NUL, and so does its search for "}".
TEST(TextLandmarks, TheStreamSearchesOnlyItsText) {
  const std::string Bytes("ab } cd\0 }", 10);
  TTokenStream Stream = TTokenStream::OverBytes(Bytes);
  ASSERT_EQ(Stream.Text(), "ab } cd");
  EXPECT_EQ(Stream.NextCloseBrace(0), 3u);
  EXPECT_EQ(Stream.NextCloseBrace(4), 7u);
  TTokenStream Part = TTokenStream::OverPartOf(Stream, 2, 5);
  EXPECT_EQ(Part.NextCloseBrace(0), 1u);
  EXPECT_EQ(Part.NextCloseBrace(2), 5u);
}

// The definition holds for any syntax: a stream of other separators splits
// by them alone, and only its own braces move Level.
TEST(ReferenceTokenStream, SplitsAndCountsByItsOwnSyntax) {
  TTokenSyntax Commas;
  Commas.Separators.Add(',');
  Commas.Separators.Remove(' ');
  TTokenSyntax Angles;
  Angles.OpenBrace = "<<";
  Angles.CloseBrace = ">";
  struct TCase {
    std::string Text;
    TTokenSyntax Syntax;
    std::vector<std::string> Tokens;
    std::vector<std::int32_t> Levels;
    std::string Error;
  };
  const TCase Cases[] = {
      {"a,b c,,d", Commas, {"a", "b c", "d", ""}, {0, 0, 0, 0}, "<no error>"},
      {"{ a,b }", Commas, {"{ a", "b }", ""}, {0, 0, 0}, "<no error>"},
      {"<< { x > < >", Angles, {"<<", "{", "x", ">", "<"}, {1, 1, 1, 0, 0}, "Brackets do not match!"},
  };
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Text);
    const TScanRecord Record = ScanByDefinition(Case.Text, Case.Syntax);
    EXPECT_EQ(Record.Tokens, Case.Tokens);
    EXPECT_EQ(Record.Levels, Case.Levels);
    EXPECT_EQ(Record.Error, Case.Error);
  }
}

// Every classifier marks exactly the five separators, at every offset.
TEST(BlockScanner, ClassifiersMarkExactlyTheFiveSeparators) {
  for (TBlockClassifier Form : {TBlockClassifier::Portable, TBlockClassifier::Sse2, TBlockClassifier::Avx2}) {
    const TSeparatorMaskFunction Classify = SeparatorMaskFunction(Form);
    if (Classify == nullptr) continue;
    SCOPED_TRACE(static_cast<int>(Form));
    for (int Byte = 0; Byte < 256; ++Byte) {
      const bool Separator = Byte == 0 || Byte == 9 || Byte == 10 || Byte == 13 || Byte == 32;
      for (std::size_t At : {0, 1, 15, 16, 31, 32, 47, 63}) {
        char Block[kScanBlockBytes];
        std::fill(std::begin(Block), std::end(Block), 'x');
        Block[At] = static_cast<char>(Byte);
        EXPECT_EQ(Classify(Block), Separator ? std::uint64_t{1} << At : 0u) << Byte << " at " << At;
      }
    }
  }
}

}  // namespace
}  // namespace meshferry
