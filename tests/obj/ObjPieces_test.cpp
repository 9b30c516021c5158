// The fast scan of large OBJ text, on one thread and read in pieces on
// several, against the word-by-word reference: the same document, or the
// same failure at the same line, on random files of every kind of line and
// number, and on files that must be read line by line.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

#include "obj/ObjDocument.h"
#include "obj/ObjError.h"
#include "ObjScanCompare.h"
#include "platform/Executor.h"

namespace meshferry {
namespace {

// What a read gives: the document, or the failure's line and message.
struct TOutcome {
  TObjDocument Document;
  bool Failed = false;
  std::uint32_t Line = 0;
  std::string Message;
};

TOutcome Read(const std::string& Text, TObjScan Scan, TExecutor& Executor) {
  TOutcome Outcome;
  try {
    Outcome.Document = ReadObjText(Text, Scan, Executor);
  } catch (const TObjLineError& Failure) {
    Outcome.Failed = true;
    Outcome.Line = Failure.Line();
    Outcome.Message = Failure.Detail();
  }
  return Outcome;
}

// Text read word by word, by the fast scan on one thread, and by the fast
// scan on four: the same outcome each way.
void ExpectSameEveryWay(const std::string& Text) {
  TExecutor Four(3);
  const TOutcome Reference = Read(Text, TObjScan::WordByWord, SerialExecutor());
  for (TExecutor* Executor : {&SerialExecutor(), &Four}) {
    SCOPED_TRACE(Executor == &Four ? "fast, four threads" : "fast, one thread");
    const TOutcome Fast = Read(Text, TObjScan::Fast, *Executor);
    ASSERT_EQ(Fast.Failed, Reference.Failed) << Reference.Message << Fast.Message;
    EXPECT_EQ(Fast.Line, Reference.Line);
    EXPECT_EQ(Fast.Message, Reference.Message);
    testing::ExpectSameDocument(Fast.Document, Reference.Document);
  }
}

// Numbers of the forms exporters write and of the rarer ones OBJ allows:
// plain decimals of few and of many digits, signs, "-0", ".5" and "5.",
// exponents, and decimals of more digits than the fast form takes.
std::string RandomNumber(std::mt19937_64& Random) {
  const auto Digits = [&](int Count) {
    std::string Text;
    for (int I = 0; I < Count; ++I) Text += static_cast<char>('0' + Random() % 10);
    return Text;
  };
  const std::string Sign = Random() % 4 == 0 ? "-" : Random() % 20 == 0 ? "+" : "";
  switch (Random() % 12) {
    case 0: return Sign + Digits(1 + Random() % 4);
    case 1: return Sign + "0." + Digits(1 + Random() % 22);
    case 2: return Sign + Digits(1 + Random() % 3) + "." + Digits(Random() % 25);
    case 3: return Sign + "." + Digits(1 + Random() % 8);
    case 4: return Sign + Digits(1 + Random() % 2) + "." + Digits(1 + Random() % 6) + (Random() % 2 ? "e" : "E") +
                   (Random() % 2 ? "-" : "+") + Digits(1);
    case 5: return Sign + Digits(20 + Random() % 10) + "." + Digits(Random() % 5);
    case 6: return Sign + "0";
    default: return Sign + Digits(1 + Random() % 3) + "." + Digits(6 + Random() % 4);
  }
}

// A face's corner naming lines defined above (or, now and then, one that
// is not), by number or back from the last.
std::string RandomCorner(std::mt19937_64& Random, std::uint32_t Positions, std::uint32_t Textures,
                         std::uint32_t Normals, int Form) {
  const auto Index = [&](std::uint32_t Defined) {
    const std::uint32_t Value = 1 + Random() % Defined;
    return Random() % 5 == 0 ? "-" + std::to_string(Value) : std::to_string(Value);
  };
  std::string Corner = Index(Positions);
  if (Form == 1 || Form == 3) Corner += "/" + Index(Textures);
  if (Form == 2) Corner += "/";
  if (Form >= 2) Corner += "/" + Index(Normals);
  return Corner;
}

// About Bytes of OBJ text with every kind of line a piece may hold, and,
// when Spoiled, one line somewhere that only the line-by-line read reads.
std::string RandomFile(std::uint64_t Seed, std::size_t Bytes, bool Spoiled) {
  std::mt19937_64 Random(Seed);
  const char* const Endings[] = {"\n", "\r\n"};
  const std::string Ending = Endings[Seed % 2];
  std::string Text = Seed % 3 == 0 ? "\xEF\xBB\xBF" : "";
  std::uint32_t Positions = 0, Textures = 0, Normals = 0;
  const std::size_t SpoilAt = Spoiled ? Random() % Bytes : Bytes * 2;
  while (Text.size() < Bytes) {
    if (Spoiled && Text.size() >= SpoilAt) {
      const char* const Spoilers[] = {"v 1 2",        "v 1 2 x",    "f 1 2",         "f 1/1 2 99999999",
                                      "l 1 2",        "wobble 3",   "curv 0 1 1 2",  "vt 1 2 3 4",
                                      "v 1 2 1e999",  "f 0 1 2",    "3 is no statement", "vn 1 2"};
      Text += std::string(Spoilers[Random() % std::size(Spoilers)]) + Ending;
      Spoiled = false;
      continue;
    }
    const std::uint64_t Kind = Random() % 40;
    std::string Line = Random() % 10 == 0 ? "\t " : "";
    if (Kind < 12 || Positions < 3) {
      Line += "v";
      const int Count = Random() % 8 == 0 ? (Random() % 2 ? 4 : 6) : 3;
      for (int I = 0; I < Count; ++I) Line += " " + RandomNumber(Random);
      ++Positions;
    } else if (Kind < 20 || Textures < 1) {
      Line += "vt";
      const int Count = 1 + (Random() % 6 == 0 ? (Random() % 2 ? 0 : 2) : 1);
      for (int I = 0; I < Count; ++I) Line += " " + RandomNumber(Random);
      ++Textures;
    } else if (Kind < 23 || Normals < 1) {
      Line += "vn " + RandomNumber(Random) + " " + RandomNumber(Random) + " " + RandomNumber(Random);
      ++Normals;
    } else if (Kind < 35) {
      Line += "f";
      const int Form = static_cast<int>(Random() % 4);
      const int Corners = 3 + (Random() % 4 == 0 ? static_cast<int>(Random() % 3) : 0);
      for (int I = 0; I < Corners; ++I) Line += " " + RandomCorner(Random, Positions, Textures, Normals, Form);
    } else if (Kind == 35) {
      Line += (Random() % 2 ? "o" : "g") + std::string(Random() % 4 ? " part" + std::to_string(Random() % 100) : "");
    } else if (Kind == 36) {
      Line += Random() % 2 ? "s 1" : "usemtl Stone";
    } else if (Kind == 37) {
      Line += "# a comment";
    } else if (Kind == 38) {
      Line.clear();
    } else {
      Line += "v 0 0 0 # and a comment";
      ++Positions;
    }
    Text += Line + Ending;
  }
  if (Seed % 4 == 1) Text += "f 1 2 3";  // a last line without its end
  return Text;
}

TEST(ObjPieces, RandomLargeFilesReadAsWordByWord) {
  // A build of one thread (WebAssembly) starts no workers, and pieces are
  // read only where two or more may share them.
  if (TExecutor(3).Workers() < 2) GTEST_SKIP() << "this build starts no worker threads";
  for (std::uint64_t Seed = 1; Seed <= 8; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    const std::string Text = RandomFile(Seed, 700 * 1024, false);
    const TOutcome Reference = Read(Text, TObjScan::WordByWord, SerialExecutor());
    ASSERT_FALSE(Reference.Failed) << Reference.Message;
    TExecutor Four(3);
    const std::optional<TObjDocument> Pieces = ReadObjTextInPieces(Text, Four);
    ASSERT_TRUE(Pieces.has_value()) << "a text of plain lines is read in pieces";
    testing::ExpectSameDocument(*Pieces, Reference.Document);
    ExpectSameEveryWay(Text);
  }
}

// A line that ReadLine must read (to take, pass over or refuse) sends the
// whole text to the line-by-line read: its failure and its line are those
// of the word-by-word read.
TEST(ObjPieces, RandomLargeFilesWithALineForReadLineReadAsWordByWord) {
  for (std::uint64_t Seed = 11; Seed <= 22; ++Seed) {
    SCOPED_TRACE("seed " + std::to_string(Seed));
    const std::string Text = RandomFile(Seed, 600 * 1024, true);
    TExecutor Four(3);
    EXPECT_FALSE(ReadObjTextInPieces(Text, Four).has_value());
    ExpectSameEveryWay(Text);
  }
}

// Large files whose lines ask for more memory than their text: refused at
// the same line however they are read.
TEST(ObjPieces, FilesNearTheMemoryBudgetFailWhereTheLineByLineReadFails) {
  const auto Repeated = [](const std::string& Line, std::size_t Count) {
    std::string Text;
    for (std::size_t I = 0; I < Count; ++I) Text += Line;
    return Text;
  };
  const std::string Cases[] = {
      "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + Repeated("f 1 2 3\n", 2000000),
      Repeated("vt 0\n", 5000000),
      Repeated("o\n", 1000000),
      Repeated("g a\n", 1000000),
  };
  TExecutor Four(3);
  for (const std::string& Text : Cases) {
    SCOPED_TRACE(Text.substr(0, 30));
    EXPECT_FALSE(ReadObjTextInPieces(Text, Four).has_value());
    ExpectSameEveryWay(Text);
  }
  // One worker, or a small text: line by line.
  const std::string Plain = RandomFile(3, 700 * 1024, false);
  TExecutor One(1);
  EXPECT_FALSE(ReadObjTextInPieces(Plain, One).has_value());
  EXPECT_FALSE(ReadObjTextInPieces(Plain.substr(0, Plain.find('\n', 400 * 1024) + 1), Four).has_value());
}

}  // namespace
}  // namespace meshferry
