#pragma once
// OBJ text as read: the vertex data of the whole file, its polygon faces with
// their corners' numbers resolved, and its objects. The rules of reading are
// listed in docs/formats.md; every line that breaks them raises a
// TObjLineError (obj/ObjError.h) naming the line.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Executor.h"
#include "platform/ReaderMemory.h"

namespace meshferry {

class TReadProgress;

// One corner of a face: the position and the texture coordinate it names,
// counted from 0 in the file's lists; kNoTexture when it names none.
struct TObjCorner {
  static constexpr std::int32_t kNoTexture = -1;
  std::int32_t Position = 0;
  std::int32_t Texture = kNoTexture;
};

// One "f" line: its corners, in order, and where it stands.
struct TObjFace {
  std::uint32_t FirstCorner = 0;
  std::uint32_t CornerCount = 0;
  std::uint32_t Line = 0;
};

// A stretch of the file's lists, [Begin, End).
struct TObjRange {
  std::uint32_t Begin = 0;
  std::uint32_t End = 0;
  std::uint32_t Size() const { return End - Begin; }
  bool Contains(std::int64_t Index) const { return Index >= Begin && Index < End; }
};

// One object: the part of the file that an "o" line starts (a "g" line, in a
// file without "o" lines), or that comes before the first of them, up to the
// next. Its ranges are the lines of each kind that stand in that part.
struct TObjObject {
  std::string Name;       // as the line gives it, blanks around it dropped; "" for the part before the first
  std::uint32_t Line = 0;  // of the "o" or "g" line; 0 for the part before the first
  TObjRange Positions;
  TObjRange Textures;
  TObjRange Faces;
};

// Statements that were passed over and may matter to the user: lines and
// points ("l", "p"), which an XM mesh of triangles cannot hold, and
// statements this reader does not know. The first of each, and how many.
struct TObjPassedOver {
  std::string Statement;
  std::uint32_t FirstLine = 0;
  std::uint32_t Count = 0;
};

struct TObjDocument {
  std::vector<std::array<float, 3>> Positions;
  std::vector<std::uint32_t> PositionLines;  // the line of each position
  // U, and V as XM holds it: 1 - the second number of the "vt" line.
  std::vector<std::array<float, 2>> Textures;
  std::uint32_t NormalCount = 0;  // "vn" lines: read, checked, not kept
  std::vector<TObjCorner> Corners;
  std::vector<TObjFace> Faces;
  // The parts of the file with faces; where none has any, those with
  // positions; where none has either, those an "o" or "g" line starts.
  // Empty for a file with no face, no position and no "o" or "g" line.
  std::vector<TObjObject> Objects;
  // Whether "o" lines divide the file (else "g" lines do, if any).
  bool ObjectsByName = false;
  std::vector<TObjPassedOver> PassedOver;
};

// The memory a read's lists and records may take: kObjRecordBytesPerTextByte
// times the text's size, and kObjMemoryAllowance more (for small hand-made
// files, the allowance of every reader). A real
// file's lines are longer than what most of them keep, but not all: a face
// of plain corner numbers of five to seven digits ("f 123456 123457
// 123458") keeps a third more than its text, and a list holds up to as
// much again, not yet used, once it has doubled (memory the system gives
// only when it is written, so the budget's claim on it is cautious). Twice
// the text lets every such file read;
// a file of lines of two or three bytes that each keep tens is refused
// within three times its size and the allowance.
inline constexpr std::int64_t kObjRecordBytesPerTextByte = 2;
inline constexpr std::int64_t kObjMemoryAllowance = kReaderMemoryAllowance;

// What the allocator takes beside each block it gives, as the budget counts.
inline constexpr std::int64_t kObjAllocationOverhead = 16;

// How lines are read: plain lines of vertex data and faces in one pass over
// their bytes, or every line word by word, the reference the fast way is
// tested against. The document and every failure are the same.
enum class TObjScan { Fast, WordByWord };

// Reads OBJ text (UTF-8, a byte order mark passed over; lines ending in "\n"
// or "\r\n"). Failures: TObjLineError for a malformed line, and for the
// line whose records would take more than the budget above: "the \"f\" line asks for more memory than a file of
// this size could need (its text has <n> bytes)"; "Out of memory". The fast
// scan reads a large text in pieces on Executor's threads where its lines
// allow; the document and every failure are those of one thread.
TObjDocument ReadObjText(std::string_view Text, TObjScan Scan = TObjScan::Fast,
                         TExecutor& Executor = SerialExecutor());

// The fast scan's read in pieces alone: no document where ReadObjText reads
// Text line by line (a text below 512 KiB, an executor of fewer than two
// workers, a line of another statement or one that ReadLine must read, or
// lists that would come near the budget). What the tests hold it to.
std::optional<TObjDocument> ReadObjTextInPieces(std::string_view Text, TExecutor& Executor);

// Reads the OBJ file at Path whole (through TFileContents, a large file on
// Executor's threads, telling Progress of its pieces), then as ReadObjText.
// Failures: "Cannot open file
// \"<path>\". <reason>"; "The file \"<path>\" holds <n> bytes of OBJ text; at
// most 2147483646 can be read"; those of ReadObjText.
TObjDocument LoadObjFile(const std::string& Path, TExecutor& Executor = SerialExecutor(),
                         TReadProgress* Progress = nullptr);

}  // namespace meshferry
