/*
 * Checks how raw bytes of a scene file become the 8-bit text that the parser reads. Table-driven
 * cases first pin down the detection of the encoding and the length of its mark, then the
 * conversion of UTF-16 units to single bytes. The later tests send the same bytes through
 * TTokenStream and TASEFile, so a wrong guess in detection shows up there as wrong text or missing
 * objects. Expected texts are 8-bit strings with Latin-1 letters, and AsUtf16 turns them into
 * either byte order, with or without a mark.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AseTestSupport.h"
#include "ase/TextEncoding.h"
#include "support/Utf16.h"

namespace meshferry {
namespace {

using namespace std::string_literals;
using testing::AsUtf16;

struct TDetectCase {
  std::string Bytes;
  TTextEncoding Encoding;
  // Bytes to skip before the text starts; 0 also for UTF-16 that is recognised without a mark.
  std::size_t Mark;
};

// The s suffix matters wherever a literal holds a NUL: a plain literal would be cut there on
// conversion to std::string, and "*\0" would become the one-byte case "*".
TEST(DetectTextEncoding, JudgesTheFirstBytesOnly) {
  const std::vector<TDetectCase> Cases{
      {"", TTextEncoding::EightBit, 0},
      {"*", TTextEncoding::EightBit, 0},
      {"*3DSMAX_ASCIIEXPORT 200", TTextEncoding::EightBit, 0},
      {"\xFF", TTextEncoding::EightBit, 0},
      {"\xEF\xBB", TTextEncoding::EightBit, 0},
      {"\r\n*\0"s, TTextEncoding::EightBit, 0},
      {"\xEF\xBB\xBF*A", TTextEncoding::Utf8Mark, 3},
      {"\xFF\xFE", TTextEncoding::Utf16Le, 2},
      {"\xFF\xFE*\0"s, TTextEncoding::Utf16Le, 2},
      {"*\0"s, TTextEncoding::Utf16Le, 0},
      {"\xFE\xFF\0*"s, TTextEncoding::Utf16Be, 2},
      {"\0*"s, TTextEncoding::Utf16Be, 0},
      // A file that begins with NUL followed by anything else stays 8-bit.
      {"\0\0"s, TTextEncoding::EightBit, 0},
  };
  for (const TDetectCase& Case : Cases) {
    SCOPED_TRACE(::testing::PrintToString(Case.Bytes));
    const TTextEncoding Encoding = DetectTextEncoding(Case.Bytes);
    EXPECT_EQ(Encoding, Case.Encoding);
    EXPECT_EQ(MarkLength(Case.Bytes, Encoding), Case.Mark);
  }
}

// UTF-16 without a mark is told by its NULs, however the text begins; an
// 8-bit file with a stray NUL, or text padded with NULs, stays 8-bit.
TEST(DetectTextEncoding, TellsUnmarkedUtf16ByItsNulsAndNotByItsFirstCharacter) {
  // Plain ASCII, so as UTF-16 each character has one zero byte: at odd offsets in little endian,
  // at even offsets in big endian.
  const std::string Header = "*3DSMAX_ASCIIEXPORT\t200\r\n*COMMENT \"AsciiExport\"\r\n";
  struct TUnmarkedCase {
    const char* Name;
    std::string Text;
  };
  const std::vector<TUnmarkedCase> Texts{
      {"a star", Header},
      {"a blank", " " + Header},
      {"a line break", "\n" + Header},
      {"CR LF", "\r\n" + Header},
      {"a tab", "\t" + Header},
      {"blank lines", "\r\n\r\n\r\n\r\n" + Header},
      {"one character", "x"},
      {"Latin-1 letters", "\xE9\xE8 caf\xE9\r\n" + Header},
      {"ended by NUL", "\n*SCENE {\n}\0"s + std::string(600, '\0')},
  };
  for (const TUnmarkedCase& Case : Texts)
    for (bool BigEndian : {false, true}) {
      SCOPED_TRACE(std::string(Case.Name) + (BigEndian ? " BE" : " LE"));
      const std::string Bytes = AsUtf16(Case.Text, BigEndian, false);
      EXPECT_EQ(DetectTextEncoding(Bytes), BigEndian ? TTextEncoding::Utf16Be : TTextEncoding::Utf16Le);
      EXPECT_EQ(MarkLength(Bytes, DetectTextEncoding(Bytes)), 0u);
    }
  // The NULs here do not fall as UTF-16 would place them: one alone, a run at either end, or, in
  // "ab\0cd\0", at offsets 2 and 5, even and odd in turn. The second literal is split because \0
  // followed by 3 would be read as the single octal escape \03.
  const std::vector<TUnmarkedCase> EightBit{
      {"a stray NUL at an even byte", "*3\0DSMAX_ASCIIEXPORT\t200\r\n"s + Header},
      {"a stray NUL at an odd byte", "*\0"s + "3DSMAX_ASCIIEXPORT\t200\r\n" + Header},
      {"a NUL every few bytes", "ab\0cd\0ef\0gh\0ij\0kl\0"s + Header},
      {"text padded with NULs", Header + std::string(1000, '\0')},
      {"NULs first", std::string(64, '\0') + Header},
      {"a NUL after a line break", "\r\n*\0"s + Header},
  };
  for (const TUnmarkedCase& Case : EightBit) {
    SCOPED_TRACE(Case.Name);
    EXPECT_EQ(DetectTextEncoding(Case.Text), TTextEncoding::EightBit);
  }
}

// The file the fault was found with: UTF-16 LE beginning with a line break,
// read whole and not cut at its first NUL.
TEST(TokenStreamEncoding, Utf16WithoutAMarkBeginningWithALineBreakIsReadAsItsText) {
  const std::string Text = "\r\n*GEOMOBJECT {\r\n\t*NODE_NAME \"Box\"\r\n}\r\n";
  for (bool BigEndian : {false, true}) {
    TASEFile Document;
    Document.LoadFromBytes(AsUtf16(Text, BigEndian, false));
    EXPECT_EQ(Document.Encoding, BigEndian ? TTextEncoding::Utf16Be : TTextEncoding::Utf16Le);
    // Taken as 8-bit, the text would end at byte 1 in little endian (0D 00) or at byte 0 in big
    // endian, and no object would be found. The assertion also guards the index below.
    ASSERT_EQ(Document.GeomObjects.size(), 1u);
    EXPECT_EQ(Document.GeomObjects[0]->NodeName, "Box");
  }
}

struct TTranscodeCase {
  std::string LittleEndianUnits;
  std::string Text;
};

// The literal with lone surrogates is split after \xD8 because a hex escape takes in every hex
// digit that follows, and the letter a is one.
TEST(Utf16ToEightBit, KeepsCharactersUpTo255AndMarksTheRest) {
  const std::vector<TTranscodeCase> Cases{
      {"A\0\xE9\0"s, "A\xE9"},
      // U+20AC, one character above 255.
      {"\xAC\x20x\0"s, "?x"},
      // U+1F600 as a surrogate pair: one character, one mark.
      {"\x3D\xD8\x00\xDE!\0"s, "?!"},
      // Lone surrogates, high and low, each one unreadable character.
      {"\x3D\xD8" "a\0\x00\xDE"s, "?a?"},
      // A NUL stays, so the reader still ends the text there.
      {"a\0\0\0b\0"s, "a\0b"s},
      // Half a code unit at the very end is dropped.
      {"a\0b"s, "a"},
  };
  for (const TTranscodeCase& Case : Cases) {
    SCOPED_TRACE(::testing::PrintToString(Case.LittleEndianUnits));
    EXPECT_EQ(Utf16ToEightBit(Case.LittleEndianUnits, false), Case.Text);
    std::string Swapped = Case.LittleEndianUnits;
    // Derives the big-endian input from the same table. The bound I + 1 leaves an odd last byte
    // where it is, so the three bytes of the half-unit case become NUL, a, b and must still give
    // "a".
    for (std::size_t I = 0; I + 1 < Swapped.size(); I += 2) std::swap(Swapped[I], Swapped[I + 1]);
    EXPECT_EQ(Utf16ToEightBit(Swapped, true), Case.Text);
  }
}

// The stream sees the same 8-bit text whatever form the file had.
TEST(TokenStreamEncoding, EveryUtf16FormGivesTheTextOfItsEightBitTwin) {
  // The \xE9 proves that letters above 127 survive: it is E9 00 in little endian and has to come
  // back as the one byte E9.
  const std::string Text = "*COMMENT \"caf\xE9\"\r\n*SCENE {\r\n}\r\n";
  struct TForm {
    std::string Bytes;
    TTextEncoding Encoding;
  };
  const std::vector<TForm> Forms{
      {Text, TTextEncoding::EightBit},
      {"\xEF\xBB\xBF" + Text, TTextEncoding::Utf8Mark},
      {AsUtf16(Text, false, true), TTextEncoding::Utf16Le},
      {AsUtf16(Text, false, false), TTextEncoding::Utf16Le},
      {AsUtf16(Text, true, true), TTextEncoding::Utf16Be},
      {AsUtf16(Text, true, false), TTextEncoding::Utf16Be},
  };
  for (const TForm& Form : Forms) {
    SCOPED_TRACE(EncodingName(Form.Encoding));
    TTokenStream Stream = TTokenStream::OverBytes(Form.Bytes);
    EXPECT_EQ(Stream.Text(), Text);
    EXPECT_EQ(Stream.Encoding(), Form.Encoding);
  }
}

TEST(TokenStreamEncoding, EightBitTextIsUsedInPlaceAndStillEndsAtItsFirstNul) {
  const std::string Bytes = "*A 1\0*B 2"s;
  TTokenStream Stream = TTokenStream::OverBytes(Bytes);
  EXPECT_EQ(Stream.Text(), "*A 1");
  // Equal text alone would also pass for a copy; equal addresses show that the stream points into
  // Bytes, which therefore has to outlive it.
  EXPECT_EQ(Stream.Text().data(), Bytes.data());
  EXPECT_EQ(Stream.Encoding(), TTextEncoding::EightBit);
}

TEST(TokenStreamEncoding, Utf16TextEndsAtItsFirstNulCharacter) {
  // After the 2-byte mark, four characters fill offsets 2 to 9, and the NUL character is the zero
  // pair at 10 and 11. The zero halves of the earlier characters must not end the text.
  TTokenStream Stream = TTokenStream::OverBytes(AsUtf16("*A 1\0*B 2"s, false, true));
  EXPECT_EQ(Stream.Text(), "*A 1");
}

TEST(DocumentEncoding, AUtf16DocumentLoadsLikeItsTwinAndRemembersItsEncoding) {
  const std::string Text =
      "*3DSMAX_ASCIIEXPORT 200\n*GROUP \"Caf\xE9 \xE0 la carte\" { *GEOMOBJECT { *NODE_NAME \"Box01\" } }\n";
  TASEFile Document;
  Document.LoadFromBytes(AsUtf16(Text, true, false));
  EXPECT_EQ(Document.Encoding, TTextEncoding::Utf16Be);
  ASSERT_TRUE(Document.Header);
  EXPECT_EQ(Document.Header->Version, "200");
  ASSERT_EQ(Document.Groups.size(), 1u);
  EXPECT_EQ(Document.Groups[0]->Name, "Caf\xE9 \xE0 la carte");
  EXPECT_EQ(Document.Groups[0]->GeomObjects[0]->NodeName, "Box01");
}

}  // namespace
}  // namespace meshferry
