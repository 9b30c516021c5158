#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AseTestSupport.h"
#include "ase/ASE.h"
#include "platform/Error.h"
#include "platform/Executor.h"
#include "support/Utf16.h"

namespace meshferry {
namespace {

using namespace std::string_literals;
using testing::AsUtf16;

struct TFailure {
  std::string Message;
  std::int64_t Line = 0;
};

TFailure FailureOf(const std::string& Bytes, const TReadOptions& Options = {}) {
  TASEFile Document;
  try {
    Document.LoadFromBytes(Bytes, Options);
  } catch (const Error& Failure) {
    return {Failure.what(), Failure.Place().Line};
  }
  return {"<no error>", 0};
}

// The reads that must agree on every message and line: the block scan, the
// byte loop, and the byte loop without the chunked lists (the sequential
// reader alone).
std::vector<TReadOptions> EveryRead(TExecutor& Executor) {
  return {TReadOptions{&Executor, TTokenScan::Fastest, true}, TReadOptions{&Executor, TTokenScan::ByteAtATime, true},
          TReadOptions{&SerialExecutor(), TTokenScan::ByteAtATime, false}};
}

void ExpectFailure(const std::string& Bytes, const TFailure& Expected) {
  TExecutor Executor(4);
  for (const TReadOptions& Options : EveryRead(Executor)) {
    SCOPED_TRACE(static_cast<int>(Options.Scan) * 10 + Options.ParallelLists);
    const TFailure Failure = FailureOf(Bytes, Options);
    EXPECT_EQ(Failure.Message, Expected.Message);
    EXPECT_EQ(Failure.Line, Expected.Line);
  }
}

// A mesh whose vertex list's third line is Line (line 7 of the file).
std::string MeshWithVertexLine(const std::string& Line) {
  return "*GEOMOBJECT {\n"
         "\t*NODE_NAME \"Box\"\n"
         "\t*MESH {\n"
         "\t\t*MESH_NUMVERTEX 3\n"
         "\t\t*MESH_VERTEX_LIST {\n"
         "\t\t\t*MESH_VERTEX 0 0 0 0\n"
         "\t\t\t" +
         Line +
         "\n"
         "\t\t}\n"
         "\t\t*MESH_NUMFACES 1\n"
         "\t}\n"
         "}\n";
}

struct TPlaceCase {
  const char* Name;
  std::string Bytes;
  TFailure Expected;
};

TEST(ErrorPlace, EveryParseFailureNamesTheLineOfTheTokenThatRaisedIt) {
  const std::vector<TPlaceCase> Cases{
      {"float", MeshWithVertexLine("*MESH_VERTEX 1 abc 0 0"), {"'abc' is not a valid floating point value", 7}},
      {"integer", MeshWithVertexLine("*MESH_VERTEX A: 0 0 0"), {"'A:' is not a valid integer value", 7}},
      {"strict list",
       MeshWithVertexLine("*MESH_TVERT 1 0 0 0"),
       {"Invalid token in vertex list! (\"*MESH_TVERT\")", 7}},
      {"a brace too many", "*GEOMOBJECT {\n*MESH {\n}\n}\n}\n", {"Brackets do not match!", 5}},
      {"a value that runs onto the next line",
       MeshWithVertexLine("*MESH_VERTEX 1 0 0\nx"),
       {"'x' is not a valid floating point value", 8}},
      {"can't deal",
       "*GEOMOBJECT {\n*MESH\n*MESH_NUMVERTEX 1\n",
       {"Can't deal with this! (Token: \"*MESH_NUMVERTEX\")", 3}},
      {"comment", "\n\n*COMMENT bare\n", {"Comment not in quotes? (Last token: \"bare\")", 3}},
      {"unterminated string", "*COMMENT \"open\nwords\n", {"Unterminated string!", 2}},
      {"misplaced tag",
       "*GEOMOBJECT {\n*MESH {\n*MESH_FACE_LIST {\n*MESH_MTLID 1\n",
       {"Misplaced *MESH_MTLID tag?", 4}},
      // The existing message names the index's line, and so does its place,
      // though the element's values run onto the next.
      {"index beyond the text",
       MeshWithVertexLine("*MESH_VERTEX 99999\n0 0 0"),
       {"Index 99999 on a *MESH_VERTEX line (line 7) asks for more entries than the file could fill (its text "
        "has 163 bytes)",
        7}},
      {"negative index",
       MeshWithVertexLine("*MESH_VERTEX -1 0 0 0"),
       {"Negative index -1 on a *MESH_VERTEX line (line 7)", 7}},
  };
  for (const TPlaceCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectFailure(Case.Bytes, Case.Expected);
  }
}

TEST(ErrorPlace, AFileThatEndsEarlyNamesItsLastLine) {
  const std::string Cut = "*GEOMOBJECT {\n*MESH {\n*MESH_VERTEX_LIST {\n*MESH_VERTE";
  const std::vector<TPlaceCase> Cases{
      {"in a keyword", Cut, {"Invalid token in vertex list! (\"*MESH_VERTE\")", 4}},
      {"after a last line break", Cut + "X 0 0 0 0\n", {"Invalid token in vertex list! (\"\")", 4}},
      {"after a last CR LF", Cut + "X 0 0 0 0\r\n", {"Invalid token in vertex list! (\"\")", 4}},
      {"after blank lines", Cut + "X 0 0 0 0\n\n\n", {"Invalid token in vertex list! (\"\")", 6}},
      {"before a value", Cut + "X 0 0 0", {"'' is not a valid floating point value", 4}},
      // The text ends at its first NUL, here inside the line.
      {"at a NUL", "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX \0 3\n}\n}\n"s, {"'' is not a valid integer value", 3}},
      {"inside a block", "*GEOMOBJECT {\n*MESH {\n", {"Brackets do not match!", 2}},
      {"in an empty text after a block keyword", "*GEOMOBJECT", {"Can't deal with this! (Token: \"\")", 1}},
  };
  for (const TPlaceCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectFailure(Case.Bytes, Case.Expected);
  }
}

// CR LF, a lone CR and a lone LF each end one line; LF CR is two breaks.
TEST(ErrorPlace, LinesCountEveryFormOfLineBreak) {
  struct TBreaks {
    const char* Name;
    std::string Before;
    std::int64_t Line;
  };
  const std::vector<TBreaks> Cases{
      {"none", "", 1},      {"LF", "\n", 2},           {"CR LF", "\r\n", 2}, {"CR", "\r", 2},
      {"LF CR", "\n\r", 3}, {"CR CR LF", "\r\r\n", 3}, {"LF LF", "\n\n", 3}, {"all mixed", "a\r\nb\rc\nd\n\re\r\n", 7},
  };
  for (const TBreaks& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    ExpectFailure(Case.Before + "*COMMENT bare\r\n", {"Comment not in quotes? (Last token: \"bare\")", Case.Line});
  }
}

// Lines of the transcoded text, whatever the file's form.
TEST(ErrorPlace, Utf16FilesCountTheLinesOfTheirText) {
  const std::string Text = "\r\n*GEOMOBJECT {\r\n*MESH {\r\n*MESH_NUMVERTEX x\r\n}\r\n}\r\n";
  for (bool BigEndian : {false, true})
    for (bool WithMark : {false, true}) {
      SCOPED_TRACE(BigEndian * 2 + WithMark);
      ExpectFailure(AsUtf16(Text, BigEndian, WithMark), {"'x' is not a valid integer value", 4});
    }
}

// A list large enough to be read in chunks on several threads: a fault in
// any chunk leaves it to the sequential reader, which names the line.
TEST(ErrorPlace, ALargeListNamesTheLineTheSequentialReaderNames) {
  constexpr int kVertices = 30000;
  for (int Broken : {0, 1, 12345, kVertices - 1}) {
    SCOPED_TRACE(Broken);
    std::string Text = "*GEOMOBJECT {\r\n*MESH {\r\n*MESH_NUMVERTEX 30000\r\n*MESH_VERTEX_LIST {\r\n";
    for (int I = 0; I < kVertices; ++I)
      Text += "\t*MESH_VERTEX " + std::to_string(I) + (I == Broken ? "\t1.0\t2,5\t3.0\r\n" : "\t1.0\t2.5\t3.0\r\n");
    Text += "}\r\n}\r\n}\r\n";
    ExpectFailure(Text, {"'2,5' is not a valid floating point value", 5 + Broken});
  }
}

TEST(ErrorPlace, FailuresBeforeTheParseCarryNoLine) {
  TASEFile Document;
  try {
    Document.LoadFromFile("/nonexistent/where.ase");
    FAIL() << "no error";
  } catch (const Error& Failure) {
    EXPECT_FALSE(Failure.Place().Known()) << Failure.what();
  }
}

// A token is quoted whole up to 64 bytes, else its first 61 and "...": a
// file of one enormous token makes a message of a line.
TEST(ErrorPlace, MessagesQuoteAtMost64BytesOfAToken) {
  const std::string Braces(50'000, '{');
  ExpectFailure("*GEOMOBJECT {\n*MESH " + Braces + "\n",
                {"Can't deal with this! (Token: \"" + std::string(61, '{') + "...\")", 2});
  ExpectFailure(MeshWithVertexLine("*MESH_VERTEX 1 " + std::string(64, '7') + "x 0 0"),
                {"'" + std::string(61, '7') + "...' is not a valid floating point value", 7});
  ExpectFailure(MeshWithVertexLine("*MESH_VERTEX 1 " + std::string(64, '7') + " 0 0"), {"Floating point overflow", 7});
}

}  // namespace
}  // namespace meshferry
