#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AseTestSupport.h"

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
TScanRecord Scan(std::string_view Text, TTokenScan How, std::size_t LineEvery = 1) {
  TScanRecord Record;
  TTokenStream Stream = TTokenStream::OverBytes(Text);
  if (!Stream.UseScan(How)) return Record;
  Record.Error = ErrorOf([&] {
    for (std::size_t Count = 0;; ++Count) {
      const std::string_view Token = Stream.NextToken();
      Record.Tokens.emplace_back(Token);
      Record.Positions.push_back(Stream.Position);
      Record.Levels.push_back(Stream.Level);
      if (Count % LineEvery == 0) Record.Lines.push_back(Stream.LineNumber());
      if (Token.empty()) break;
    }
  });
  return Record;
}

void ExpectSameScan(const TScanRecord& Expected, const TScanRecord& Actual) {
  EXPECT_EQ(Actual.Tokens, Expected.Tokens);
  EXPECT_EQ(Actual.Positions, Expected.Positions);
  EXPECT_EQ(Actual.Levels, Expected.Levels);
  EXPECT_EQ(Actual.Lines, Expected.Lines);
  EXPECT_EQ(Actual.Error, Expected.Error);
}

constexpr TTokenScan kBlockScans[] = {TTokenScan::Fastest, TTokenScan::BlockPortable, TTokenScan::BlockSse2,
                                      TTokenScan::BlockAvx2};

// Every block classifier against the byte-at-a-time loop on Text. A
// classifier this processor lacks is skipped, and said so.
void ExpectEveryScanAgrees(std::string_view Text, std::size_t LineEvery = 1) {
  const TScanRecord Reference = Scan(Text, TTokenScan::ByteAtATime, LineEvery);
  for (TTokenScan How : kBlockScans) {
    SCOPED_TRACE(static_cast<int>(How));
    TTokenStream Probe = TTokenStream::OverBytes("");
    if (!Probe.UseScan(How)) {
      std::cout << "block classifier " << static_cast<int>(How) << " is not available here\n";
      continue;
    }
    ExpectSameScan(Reference, Scan(Text, How, LineEvery));
  }
}

std::string ReadWholeFile(const std::filesystem::path& Path) {
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Bytes;
  Bytes << In.rdbuf();
  return Bytes.str();
}

TEST(BlockScanner, AgreesWithTheByteLoopOnEveryFixture) {
  std::vector<std::pair<std::string, std::string>> Fixtures{{"writer", testing::WriterAseText()},
                                                            {"max scene", std::string(testing::MaxSceneText())}};
  const char* Source = std::getenv("MESHFERRY_SOURCE_DIR");
  ASSERT_NE(Source, nullptr) << "the test runs under CTest, which names the source folder";
  const std::filesystem::path Root(Source);
  Fixtures.emplace_back("crate.ase", ReadWholeFile(Root / "samples" / "crate.ase"));
  for (const auto& Entry : std::filesystem::directory_iterator(Root / "fuzz" / "corpus"))
    Fixtures.emplace_back(Entry.path().filename().string(), ReadWholeFile(Entry.path()));
  ASSERT_GE(Fixtures.size(), 4u);
  for (const auto& [Name, Text] : Fixtures) {
    SCOPED_TRACE(Name);
    ASSERT_FALSE(Text.empty());
    ExpectEveryScanAgrees(Text);
  }
}

// Random texts over the separators, braces, quotes and a few other bytes,
// with long runs now and then so that runs and tokens cross block edges;
// every length from 0 to past two blocks, so the text ends at every offset
// of its last block.
TEST(BlockScanner, AgreesWithTheByteLoopOnRandomTexts) {
  const std::string Alphabet = std::string(" \t\r\n{}\"*.-09AZaz\x01\x7F\x80\xFF", 20);
  std::uint32_t Seed = 2024;
  auto Next = [&Seed] {
    Seed = Seed * 1103515245u + 12345u;
    return Seed >> 8;
  };
  auto RandomText = [&](std::size_t Length) {
    std::string Text;
    while (Text.size() < Length) {
      const char Byte = Alphabet[Next() % Alphabet.size()];
      Text.append(Next() % 17 == 0 ? 1 + Next() % 150 : 1, Byte);
    }
    Text.resize(Length);
    return Text;
  };
  for (std::size_t Length = 0; Length <= 140; ++Length) {
    for (int Round = 0; Round < 4; ++Round) {
      const std::string Text = RandomText(Length);
      SCOPED_TRACE(::testing::PrintToString(Text));
      ExpectEveryScanAgrees(Text);
    }
  }
  for (int Round = 0; Round < 20; ++Round) {
    const std::string Text = RandomText(5000 + Next() % 5000);
    SCOPED_TRACE(Round);
    ExpectEveryScanAgrees(Text, 37);
  }
}

// A stream whose separators were changed after it was made splits by the
// changed set, whatever scan it was given.
TEST(BlockScanner, ChangedSeparatorsAreHonoured) {
  for (TTokenScan How : kBlockScans) {
    TTokenStream Stream = TTokenStream::OverBytes("a,b c,d");
    if (!Stream.UseScan(How)) continue;
    EXPECT_EQ(Stream.NextToken(), "a,b");
    Stream.Separators.Add(',');
    Stream.Separators.Remove(' ');
    EXPECT_EQ(Stream.NextToken(), " c");
    EXPECT_EQ(Stream.NextToken(), "d");
    EXPECT_EQ(Stream.NextToken(), "");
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
