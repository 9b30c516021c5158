/*
 * Checks that reading a list block in chunks on several threads cannot be told apart from reading
 * it in order. Generated blocks go through Read twice, once with the sequential reader alone and
 * once with ReadListInParallel tried first, and the two TOutcome records are compared. The chunked
 * reader may decline a block, in which case it must leave the stream and the list untouched so
 * that the sequential reader can start from the same place. Further tests change one line of a
 * regular block, vary the limits and options, and finally load whole files through TASEFile.
 */
#include "ase/ParallelLists.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "AseTestSupport.h"
#include "numbers/NumberFormat.h"

namespace meshferry {
namespace {

using testing::ErrorOf;

// --- Lines as the writer and exporters write them, element I of a list.

std::string Number(float Value) { return PrintFloat(Value); }
// Spreads the values over positive and negative numbers with fractions. For element 1 on axis 1 it
// gives 37 * 0.173 - 50, about -43.6.
float Coordinate(std::size_t I, int Axis) { return static_cast<float>(I * 37 % 1000) * 0.173f - 50.0f * Axis; }

// The values are separated by single tabs and the line ends in CR LF. The variations further down
// cut at the last tab or replace the first CR LF, so a change of layout here breaks them.
std::string VertexLine(std::size_t I) {
  return "\t\t\t*MESH_VERTEX    " + std::to_string(I) + "\t" + Number(Coordinate(I, 0)) + "\t" +
         Number(Coordinate(I, 1)) + "\t" + Number(Coordinate(I, 2)) + "\r\n";
}
// The first value runs from 0 to 1 in hundredths and the second in sevenths, which have no short
// decimal form. Element 10 has 0.1 and 3/7.
std::string TVertexLine(std::size_t I) {
  return "\t\t\t*MESH_TVERT " + std::to_string(I) + "\t" + Number(static_cast<float>(I % 101) / 100) + "\t" +
         Number(static_cast<float>(I % 7) / 7) + "\t0\r\n";
}
std::string TFaceLine(std::size_t I) {
  return "\t\t\t*MESH_TFACE " + std::to_string(I) + "\t" + std::to_string(I) + "\t" + std::to_string(I + 1) + "\t" +
         std::to_string(I * 3 % 1000) + "\r\n";
}
// Element 7 has corners 7, 8 and 9, a BC flag of 1, smoothing 1 and material 2. The flag and the
// material change from line to line, so faces stored in the wrong slot show up in the comparison.
std::string FaceLine(std::size_t I) {
  return "\t\t\t*MESH_FACE    " + std::to_string(I) + ":    A:    " + std::to_string(I) + " B:    " +
         std::to_string(I + 1) + " c:    " + std::to_string(I + 2) + " AB:    1 BC:    " + std::to_string(I % 2) +
         " CA:    0\t *MESH_SMOOTHING " + std::to_string(I % 3) + " \t*MESH_MTLID " + std::to_string(I % 5) + "\r\n";
}

// A list block after its keyword.
std::string BlockOf(const std::vector<std::string>& Lines) {
  // Starts with the opening brace because the mesh has consumed the keyword by the time a list
  // reader is called.
  std::string Text = " {\r\n";
  for (const std::string& Line : Lines) Text += Line;
  return Text + "\t\t}\r\n";
}
// The same with a token after it.
std::string ListBlock(const std::vector<std::string>& Lines) { return BlockOf(Lines) + "\t*AFTER"; }

std::vector<std::string> Lines(std::string (*Line)(std::size_t), std::size_t Count) {
  std::vector<std::string> Result;
  for (std::size_t I = 0; I < Count; ++I) Result.push_back(Line(I));
  return Result;
}

// --- What reading a block leaves behind.

auto Fields(const TASEVector& V) { return std::make_tuple(V.X, V.Y, V.Z); }
// These overloads turn an element into a tuple of all its compared fields. A field added to one of
// the element types goes unchecked until it is added here too.
auto Fields(const TASETVertex& V) { return std::make_tuple(V.U, V.V, V.W); }
auto Fields(const TASETFace& F) { return std::make_tuple(F.A, F.B, F.C); }
auto Fields(const TASEFace& F) { return std::make_tuple(F.A, F.B, F.C, F.AB, F.BC, F.CA, F.Smoothing, F.MtlId); }

// Gives the templates below one name for the element array, which is a differently named member in
// each list type.
auto& ArrayOf(TASEMeshVertexList& List) { return List.Vertices; }
auto& ArrayOf(TASEMeshTVertexList& List) { return List.TVertices; }
auto& ArrayOf(TASEMeshTFaceList& List) { return List.TFaces; }
auto& ArrayOf(TASEMeshFaceList& List) { return List.Faces; }

// Everything a caller could notice after a list has been read: the error, the elements, the state
// of the stream and the record of named slots.
struct TOutcome {
  std::string Error;
  std::vector<std::string> Elements;  // each element's fields, printed
  std::int32_t Position = 0;
  std::int32_t Level = 0;
  std::int64_t MemoryBytesLeft = 0;
  // Filled when the read succeeded, and left empty after an error.
  std::string NextToken;
  // The slots a line named: how many, and the first that none did.
  std::size_t Named = 0;
  std::size_t FirstUnnamed = 0;
  // Tells which reader did the work. It is not part of the comparison below.
  bool InParallel = false;

  // Leaves out InParallel, which is false for the sequential run by construction and would make
  // every successful chunked run look different.
  bool operator==(const TOutcome& Other) const {
    return std::tie(Error, Elements, Position, Level, MemoryBytesLeft, NextToken, Named, FirstUnnamed) ==
           std::tie(Other.Error, Other.Elements, Other.Position, Other.Level, Other.MemoryBytesLeft, Other.NextToken,
                    Other.Named, Other.FirstUnnamed);
  }
};

// GoogleTest finds this overload through the argument's namespace and uses it in failure messages.
// It prints the number of elements and not their contents, which would run to hundreds of entries.
void PrintTo(const TOutcome& Outcome, std::ostream* Out) {
  *Out << "error \"" << Outcome.Error << "\", " << Outcome.Elements.size() << " elements, position "
       << Outcome.Position << ", level " << Outcome.Level << ", memory bytes left " << Outcome.MemoryBytesLeft << ", next \""
       << Outcome.NextToken << "\", " << Outcome.Named << " named, first unnamed " << Outcome.FirstUnnamed;
}

template <class Element>
std::string Printed(const Element& Item) {
  // Unpacks the tuple and joins the printed fields, each followed by a blank, so that elements of
  // different types all become plain strings in TOutcome.
  return std::apply([](auto... Value) { return ((::testing::PrintToString(Value) + " ") + ...); }, Fields(Item));
}

enum class TReader { Sequential, ParallelThenSequential };

// How the chunks are cut, and the threads they are read on.
struct TChunking {
  TParallelListOptions Options;
  unsigned Threads = 4;
};

// Reads Text as the block after a list keyword: as the mesh does, or with
// the sequential reader alone. Unless Detecting, the file's separator has
// been fixed by an earlier float.
template <class List>
TOutcome Read(const std::string& Text, TReader Reader, const TChunking& Chunking, bool Detecting = false) {
  TOutcome Outcome;
  // Declared before the stream, which is given its address, so that it is destroyed after the
  // stream.
  TExecutor Threads(Chunking.Threads);
  TTokenStream Stream = TTokenStream::OverBytes(Text, TReadOptions{.Executor = &Threads});
  const TParallelListOptions& Options = Chunking.Options;
  // Converting "0.5" settles the decimal separator without consuming any of the text. Without it
  // the float lists would be left to the sequential reader.
  if (!Detecting) Stream.FloatReader().ReadFloat("0.5");
  List Into;
  Outcome.Error = ErrorOf([&] {
    // A false result means the block was declined, and Parse then runs on the same stream and
    // list. Anything the chunked attempt had consumed or stored would show up as a difference from
    // the sequential run.
    if (Reader == TReader::ParallelThenSequential) Outcome.InParallel = ReadListInParallel(Stream, Into, Options);
    if (!Outcome.InParallel) Into.Parse(Stream);
  });
  for (const auto& Item : ArrayOf(Into)) Outcome.Elements.push_back(Printed(Item));
  // Counted against the final length of the list: a regular list names all its slots, while a gap
  // makes the count smaller and the first unnamed slot lower.
  Outcome.Named = Into.Named.CountBelow(ArrayOf(Into).size());
  Outcome.FirstUnnamed = Into.Named.FirstUnnamedBelow(ArrayOf(Into).size());
  Outcome.Position = Stream.Position();
  Outcome.Level = Stream.Level();
  Outcome.MemoryBytesLeft = Stream.MemoryBytesLeft();
  // Taken last, because reading a token moves the stream and would change the position recorded
  // above. After an error there is no meaningful next token to compare.
  if (Outcome.Error == "<no error>") Outcome.NextToken = std::string(Stream.NextToken());
  return Outcome;
}

// Small chunks, so that a list of a few hundred lines is read in many.
TChunking SmallChunks(unsigned Threads = 4) {
  // With 300 bytes to a chunk and face lines of roughly 117 bytes, a chunk holds two or three
  // faces. The minimum of 0 stops short blocks from being declined for their size.
  TChunking Chunking;
  Chunking.Options.MinimumBlockBytes = 0;
  Chunking.Options.ChunkBytes = 300;
  Chunking.Threads = Threads;
  return Chunking;
}

// Hides the list type behind function pointers so that one loop can run over all the kinds.
// Default arguments do not carry over to a pointer, so calls through ReadBlock must pass the last
// argument.
struct TListKind {
  const char* Name;
  std::string (*Line)(std::size_t);
  TOutcome (*ReadBlock)(const std::string&, TReader, const TChunking&, bool);
};

// The names are more than labels: VariationsOf and the separator test compare them to choose
// cases, so renaming an entry changes what is tested.
const TListKind kKinds[] = {
    {"vertex list", &VertexLine, &Read<TASEMeshVertexList>},
    {"tvertex list", &TVertexLine, &Read<TASEMeshTVertexList>},
    {"tface list", &TFaceLine, &Read<TASEMeshTFaceList>},
    {"face list", &FaceLine, &Read<TASEMeshFaceList>},
};

// The small counts give fewer lines than there are threads or chunks to fill, while 400 lines are
// cut into many. A single thread must still take the chunked path, since declining depends on the
// text and not on the number of threads.
TEST(ParallelLists, RegularListsGiveWhatTheSequentialReaderGives) {
  for (const TListKind& Kind : kKinds) {
    for (std::size_t Count : {1, 2, 7, 400}) {
      for (unsigned Threads : {1u, 4u}) {
        SCOPED_TRACE(std::string(Kind.Name) + ", " + std::to_string(Count) + " lines, " + std::to_string(Threads) +
                     " threads");
        const std::string Text = ListBlock(Lines(Kind.Line, Count));
        const TOutcome Sequential = Kind.ReadBlock(Text, TReader::Sequential, SmallChunks(), false);
        const TOutcome Parallel = Kind.ReadBlock(Text, TReader::ParallelThenSequential, SmallChunks(Threads), false);
        EXPECT_TRUE(Parallel.InParallel);
        EXPECT_EQ(Parallel, Sequential);
        EXPECT_EQ(Sequential.Elements.size(), Count);
        // Shows that the reader stopped right behind the closing brace, neither short of it nor
        // past the following token.
        EXPECT_EQ(Sequential.NextToken, "*AFTER");
      }
    }
  }
}

// One line of a regular list changed: what the line becomes, given the
// regular line and its index, and whether the parallel reader still takes
// the block (some variations are regular).
enum class TTaken { No, Yes, WhereNoChunkStartsInside };

// Change receives the regular line and its index and returns the text to put in its place, which
// may be more than one line.
struct TVariation {
  const char* Name;
  std::function<std::string(const std::string& Line, std::size_t Index)> Change;
  // Unless stated otherwise, the chunked reader has to decline the block.
  TTaken Taken = TTaken::No;
};

std::string Replaced(std::string Line, const std::string& From, const std::string& To) {
  const std::size_t At = Line.find(From);
  // Replaces the first occurrence only, and returns the line unchanged when there is none. A
  // pattern that no longer matches therefore gives a regular line without any warning.
  return At == std::string::npos ? Line : Line.replace(At, From.size(), To);
}

// The index token of a line, changed.
std::string WithIndex(const std::string& Line, std::size_t Index, const std::string& NewIndex) {
  const std::string Old = std::to_string(Index);
  const std::size_t Keyword = Line.find('*');
  // The search begins at the first blank after the keyword, where the index is the first number,
  // so digits elsewhere in the line are not touched.
  const std::size_t At = Line.find(Old, Line.find_first_of(" \t", Keyword));
  return std::string(Line).replace(At, Old.size(), NewIndex);
}

std::vector<TVariation> CommonVariations() {
  return {
      {"a gap", [](const std::string& L, std::size_t I) { return WithIndex(L, I, std::to_string(I + 2)); }},
      {"a repeated index",
       [](const std::string& L, std::size_t I) { return WithIndex(L, I, std::to_string(I == 0 ? 1 : I - 1)); }},
      {"a negative index", [](const std::string& L, std::size_t I) { return WithIndex(L, I, "-1"); }},
      {"a hexadecimal index", [](const std::string& L, std::size_t I) { return WithIndex(L, I, "$" + std::to_string(I)); }},
      {"a brace", [](const std::string& L, std::size_t) { return "{ " + L; }},
      {"a glued brace", [](const std::string& L, std::size_t) { return Replaced(L, "\r\n", " x}\r\n"); }},
      {"another keyword", [](const std::string& L, std::size_t) { return "\t*MESH_NUMVERTEX 3\r\n" + L; }},
      {"the keyword in lower case",
       [](const std::string& L, std::size_t) {
         // Lowers the ASCII letters by hand, which keeps the result independent of the locale.
         std::string Lower = L;
         for (char& C : Lower) C = static_cast<char>(C >= 'A' && C <= 'Z' ? C - 'A' + 'a' : C);
         return Lower;
       }},
      {"a line broken in two", [](const std::string& L, std::size_t) { return Replaced(L.substr(0, L.size() - 2), "\t", "\r\n") + "\r\n"; },
       TTaken::WhereNoChunkStartsInside},
      {"a blank line", [](const std::string& L, std::size_t) { return "\r\n \t \r\n" + L; }, TTaken::Yes},
  };
}

// Adds the cases that depend on the layout of a line: labels and flags for faces, three values
// separated by tabs for the other kinds.
std::vector<TVariation> VariationsOf(const TListKind& Kind) {
  std::vector<TVariation> Result = CommonVariations();
  const std::string Name = Kind.Name;
  if (Name == "face list") {
    Result.push_back({"an index without its colon",
                      [](const std::string& L, std::size_t I) { return Replaced(L, std::to_string(I) + ":", std::to_string(I) + "0"); }});
    // The smoothing keyword is used up as the token after the CA flag, so neither reader converts
    // what follows it. A comma list or a missing value therefore does not make the block
    // irregular.
    Result.push_back({"a comma list of smoothing groups", [](const std::string& L, std::size_t) { return Replaced(L, "*MESH_SMOOTHING ", "*MESH_SMOOTHING 1,2"); }, TTaken::Yes});
    Result.push_back({"no smoothing groups", [](const std::string& L, std::size_t) { return Replaced(L, "*MESH_SMOOTHING ", "*MESH_SMOOTHING\t"); }, TTaken::Yes});
    // Without the smoothing keyword, the token after the CA flag comes from the next line, or is
    // the closing brace when this is the last line. A chunk cannot settle that alone, so the block
    // must be declined.
    Result.push_back({"a line ending after CA", [](const std::string& L, std::size_t) { return L.substr(0, L.find("\t *MESH_SMOOTHING")) + "\r\n"; }});
    Result.push_back({"a material before the face", [](const std::string& L, std::size_t) { return "*MESH_MTLID 4 " + L; }});
    // "CA:    " contains the same text, but the corner label comes first in the line and only the
    // first match is replaced.
    Result.push_back({"a corner in another form", [](const std::string& L, std::size_t) { return Replaced(L, "A:    ", "A:    +"); }, TTaken::Yes});
    Result.push_back({"a corner no reader takes", [](const std::string& L, std::size_t) { return Replaced(L, "A:    ", "A:    #"); }});
    Result.push_back({"a material no reader takes", [](const std::string& L, std::size_t) { return Replaced(L, "*MESH_MTLID ", "*MESH_MTLID 1.5"); }});
    // A second smoothing keyword, after the material, is an element of its own and sets the face
    // just read. The chunked reader must store the 9 as the sequential one does.
    Result.push_back({"a smoothing group after the line", [](const std::string& L, std::size_t) { return Replaced(L, "\r\n", " *MESH_SMOOTHING 9\r\n"); }, TTaken::Yes});
    Result.push_back({"a corner beyond 32 bits", [](const std::string& L, std::size_t) { return Replaced(L, "A:    ", "A:    9999999999"); }});
    Result.push_back({"a material in hexadecimal", [](const std::string& L, std::size_t) { return Replaced(L, "*MESH_MTLID ", "*MESH_MTLID $"); }, TTaken::Yes});
  } else {
    // The 7 would be taken as the start of the next element, which these lists refuse.
    Result.push_back({"a fourth value", [](const std::string& L, std::size_t) { return Replaced(L, "\r\n", "\t7\r\n"); }});
    // Cuts at the last tab. The reader then takes the next line's keyword, or the closing brace,
    // as the missing value.
    Result.push_back({"a value missing",
                      [](const std::string& L, std::size_t) { return L.substr(0, L.rfind('\t')) + "\r\n"; }});
    Result.push_back({"a value in another form",
                      [](const std::string& L, std::size_t) { return L.substr(0, L.rfind('\t')) + "\t+1\r\n"; },
                      TTaken::Yes});
    // 1E39 is a valid number but exceeds the largest float, about 3.4E38. In the integer list it
    // already fails for its form.
    Result.push_back({"a value too large for its field",
                      [](const std::string& L, std::size_t) { return L.substr(0, L.rfind('\t')) + "\t1E39\r\n"; }});
    Result.push_back({"a value no reader takes",
                      [](const std::string& L, std::size_t) { return L.substr(0, L.rfind('\t')) + "\tx\r\n"; }});
    // Value is captured by copy because the returned function is stored and called long after this
    // call has ended.
    auto LastValue = [](std::string Value) {
      return [Value](const std::string& L, std::size_t) { return L.substr(0, L.rfind('\t')) + "\t" + Value + "\r\n"; };
    };
    if (Name == "tface list") {
      // 4294967296 is 2 to the power 32, one more than 32 bits can hold.
      Result.push_back({"a value beyond 32 bits", LastValue("4294967296")});
      Result.push_back({"a value in hexadecimal", LastValue("$1F"), TTaken::Yes});
    } else {
      // An 80-bit extended value ends near 1.2e4932, so 1e5000 overflows even before it is
      // narrowed to a float.
      Result.push_back({"a value beyond the extended range", LastValue("1e5000")});
      // The number has 23 digits, more than a 64-bit integer holds, but its value is an ordinary
      // 123.456789..., so the chunked reader is expected to take it.
      Result.push_back({"a value the general conversion takes", LastValue("12345678901234567890123e-20"), TTaken::Yes});
    }
  }
  return Result;
}

// Each variation once in the first, a middle and the last chunk: the
// parallel reader hands the block to the sequential one, so the list, the
// stream and the error are those of the sequential reader.
TEST(ParallelLists, IrregularListsGiveWhatTheSequentialReaderGives) {
  constexpr std::size_t kCount = 300;
  for (const TListKind& Kind : kKinds) {
    for (const TVariation& Variation : VariationsOf(Kind)) {
      for (std::size_t Where : {std::size_t{0}, kCount / 2, kCount - 1}) {
        SCOPED_TRACE(std::string(Kind.Name) + ": " + Variation.Name + " at line " + std::to_string(Where));
        // Built afresh for every case, so exactly one line differs from a regular list. The
        // changed lines are 0, 150 and 299.
        std::vector<std::string> Block = Lines(Kind.Line, kCount);
        Block[Where] = Variation.Change(Block[Where], Where);
        const std::string Text = ListBlock(Block);
        const TOutcome Sequential = Kind.ReadBlock(Text, TReader::Sequential, SmallChunks(), false);
        const TOutcome Parallel = Kind.ReadBlock(Text, TReader::ParallelThenSequential, SmallChunks(), false);
        // For this one value the answer depends on where the chunks happen to be cut, so just the
        // outcome is compared and not which reader produced it.
        if (Variation.Taken != TTaken::WhereNoChunkStartsInside) {
          EXPECT_EQ(Parallel.InParallel, Variation.Taken == TTaken::Yes);
        }
        EXPECT_EQ(Parallel, Sequential);
      }
    }
  }
}

TEST(ParallelLists, BlocksThatEndBadlyGoToTheSequentialReader) {
  for (const TListKind& Kind : kKinds) {
    SCOPED_TRACE(Kind.Name);
    const std::string Whole = ListBlock(Lines(Kind.Line, 200));
    // The list lines start with three tabs and then a keyword, so two tabs followed by a brace
    // occur only at the end of the block.
    for (const std::string& Text : {Whole.substr(0, Whole.find("\t\t}")),                   // cut off
                                    Replaced(Whole, "\t\t}", "\t\t}x"),                       // glued close
                                    Replaced(Whole, " {\r\n", " {x\r\n"),                     // glued open
                                    Replaced(Whole, " {\r\n", " *MESH_VERTEX 0 1 2 3\r\n")}) {  // no open
      const TOutcome Sequential = Kind.ReadBlock(Text, TReader::Sequential, SmallChunks(), false);
      const TOutcome Parallel = Kind.ReadBlock(Text, TReader::ParallelThenSequential, SmallChunks(), false);
      EXPECT_FALSE(Parallel.InParallel);
      EXPECT_EQ(Parallel, Sequential);
      // Makes sure each text really is broken. Otherwise two successful reads would also compare
      // equal and the case would prove nothing.
      EXPECT_NE(Sequential.Error, "<no error>");
    }
  }
}

// Until the file's first float has fixed its separator, float lists go to
// the sequential reader, which fixes it; integer lists do not care.
TEST(ParallelLists, FloatListsWaitForTheFilesSeparator) {
  for (const TListKind& Kind : kKinds) {
    SCOPED_TRACE(Kind.Name);
    const std::string Text = ListBlock(Lines(Kind.Line, 100));
    // The final argument leaves the separator undecided. The vertex and texture vertex lists must
    // then be declined, while both face lists hold integers alone and are still read in chunks.
    const TOutcome Parallel = Kind.ReadBlock(Text, TReader::ParallelThenSequential, SmallChunks(), true);
    EXPECT_EQ(Parallel.InParallel, std::string(Kind.Name) == "tface list" || std::string(Kind.Name) == "face list");
    EXPECT_EQ(Parallel, Kind.ReadBlock(Text, TReader::Sequential, SmallChunks(), true));
  }
}

TEST(ParallelLists, ShortBlocksAndNoMemoryLeftStaySequential) {
  const std::string Text = ListBlock(Lines(&VertexLine, 50));
  TChunking Chunking = SmallChunks();
  // The block is shorter than the whole text, which ends with a token after it, so it falls below
  // this minimum and is declined.
  Chunking.Options.MinimumBlockBytes = Text.size();
  EXPECT_FALSE(Read<TASEMeshVertexList>(Text, TReader::ParallelThenSequential, Chunking).InParallel);

  TTokenStream Stream = TTokenStream::OverBytes(Text);
  Stream.FloatReader().ReadFloat("0.5");
  // Room for 49 of the 50 vertices.
  ASSERT_TRUE(Stream.ClaimListBytes(Stream.MemoryBytesLeft() - 49 * std::int64_t(sizeof(TASEVector))));
  // The claim above leaves 49 * 12 = 588 bytes, while 50 vertices need 600. The chunked reader
  // must decline instead of raising an error, because reporting the shortage is left to the
  // sequential reader.
  TASEMeshVertexList List;
  EXPECT_FALSE(ReadListInParallel(Stream, List, SmallChunks().Options));
  // Position 1 is where a stream stands before its first token, so the declined attempt has
  // consumed nothing.
  EXPECT_EQ(Stream.Position(), 1);
  EXPECT_TRUE(List.Vertices.empty());
}

// The stream's read options decide: a stream made without parallel lists
// is never read in chunks, however regular the list.
TEST(ParallelLists, AStreamWithoutParallelListsIsReadInOrder) {
  const std::string Text = ListBlock(Lines(&VertexLine, 50));
  for (bool Allowed : {true, false}) {
    SCOPED_TRACE(Allowed);
    // No executor is named here, and the allowed case is still read in chunks, so the option alone
    // makes the difference between the two runs.
    TTokenStream Stream = TTokenStream::OverBytes(Text, TReadOptions{.ParallelLists = Allowed});
    Stream.FloatReader().ReadFloat("0.5");
    TASEMeshVertexList List;
    EXPECT_EQ(ReadListInParallel(Stream, List, SmallChunks().Options), Allowed);
    EXPECT_EQ(List.Vertices.size(), Allowed ? 50u : 0u);
    // When the option is off, the call returns false without moving the stream or filling the
    // list.
    EXPECT_EQ(Stream.Position() > 1, Allowed);
  }
}

// A list one block deeper than the load's limit allows is refused with the
// sequential reader's message, however regular and long it is.
TEST(ParallelLists, AListBeyondTheDepthLimitFailsAsInOrder) {
  // Faces, which hold no float: no float before them leaves the chunked
  // reader waiting for the file's separator.
  const std::string Text = "*GEOMOBJECT {\r\n\t*MESH {\r\n\t\t*MESH_FACE_LIST" +
                           BlockOf(Lines(&FaceLine, 9000)) + "}\r\n}\r\n";
  // Guards the test itself: a block below the default threshold would be declined for its size,
  // and the depth check of the chunked path would never be reached.
  ASSERT_GT(Text.size(), TParallelListOptions{}.MinimumBlockBytes);
  TExecutor Four(4);
  const TReadLimits TwoDeep{.MaxBlockDepth = 2};
  for (bool Chunked : {true, false}) {
    SCOPED_TRACE(Chunked);
    TASEFile Document;
    EXPECT_EQ(ErrorOf([&] {
                Document.LoadFromBytes(Text, TReadOptions{.Executor = &Four, .ParallelLists = Chunked}, TwoDeep);
              }),
              "Blocks are nested more than 2 levels deep at line 3; no scene nests that deep, the file is damaged");
  }
}

// A whole file with lists above the default threshold loads as it does with
// the sequential reader alone.
TEST(ParallelLists, LargeMeshLoadsAsWithTheSequentialReader) {
  constexpr std::size_t kCount = 9000;
  // The vertex list holds the file's first floats, so it is read in order and fixes the separator.
  // The texture vertices come later and can then be read in chunks. The counts between the lists
  // show whether the stream resumes at the right token.
  std::string Text = "*GEOMOBJECT {\r\n\t*MESH {\r\n\t\t*MESH_NUMVERTEX " + std::to_string(kCount) +
                     "\r\n\t\t*MESH_NUMFACES " + std::to_string(kCount) + "\r\n\t\t*MESH_VERTEX_LIST";
  Text += BlockOf(Lines(&VertexLine, kCount));
  Text += "*MESH_FACE_LIST" + BlockOf(Lines(&FaceLine, kCount));
  Text += "*MESH_NUMTVERTEX " + std::to_string(kCount) + "\r\n\t\t*MESH_TVERTLIST";
  Text += BlockOf(Lines(&TVertexLine, kCount));
  Text += "*MESH_TFACELIST" + BlockOf(Lines(&TFaceLine, kCount));
  Text += "}\r\n}\r\n";
  // Four lists share the text, so a quarter of it is the size of an average list, which has to
  // exceed the default threshold.
  ASSERT_GT(Text.size() / 4, TParallelListOptions{}.MinimumBlockBytes);

  // The options the load is given reach the list readers: on four
  // threads, on one, in order alone, and with the byte loop, the document
  // is the same.
  TExecutor Four(4);
  TASEFile Parallel;
  Parallel.LoadFromBytes(Text, TReadOptions{.Executor = &Four});
  TASEFile OneThread;
  OneThread.LoadFromBytes(Text);
  TASEFile Sequential;
  // The reference for the comparison below: it has the same four threads, but chunked reading is
  // switched off.
  Sequential.LoadFromBytes(Text, TReadOptions{.Executor = &Four, .ParallelLists = false});
  TASEFile ByteScanned;
  ByteScanned.LoadFromBytes(Text, TReadOptions{.Executor = &Four, .Scan = TTokenScan::ByteAtATime});

  const TASEMesh& S = *Sequential.GeomObject(0).Mesh;
  ASSERT_EQ(S.VertexList->Vertices.size(), kCount);
  // The lengths are compared first, which also keeps the indexing of B within its bounds.
  auto Same = [](const auto& A, const auto& B) {
    if (A.size() != B.size()) return false;
    for (std::size_t I = 0; I < A.size(); ++I)
      if (Fields(A[I]) != Fields(B[I])) return false;
    return true;
  };
  for (const TASEFile* Document : {&Parallel, &OneThread, &ByteScanned}) {
    const TASEMesh& Other = *Document->GeomObject(0).Mesh;
    EXPECT_TRUE(Same(Other.VertexList->Vertices, S.VertexList->Vertices));
    EXPECT_TRUE(Same(Other.FaceList->Faces, S.FaceList->Faces));
    EXPECT_TRUE(Same(Other.TVertexList->TVertices, S.TVertexList->TVertices));
    EXPECT_TRUE(Same(Other.TFaceList->TFaces, S.TFaceList->TFaces));
    // This count stands right behind the face list, so it would be wrong if a reader had stopped
    // at the wrong place there.
    EXPECT_EQ(Other.NumTVertex, S.NumTVertex);
  }
}

}  // namespace
}  // namespace meshferry
