#pragma once
// The one failure type of the system: an exception carrying the text shown to
// the user. Every layer raises it; only the hosts (window, command line) catch.
//
// A reader that knows where in its file a failure arose says so beside the
// text: what() stays the message alone, word for word, and each host puts
// the place where its user looks for it ("ship.ase:12: ..." on the command
// line, a line of its own in the window's box).

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace meshferry {

// Where in a file a failure arose; nothing known by default.
struct TErrorPlace {
  // The line of a text file, counted from 1; 0 when not known.
  std::int64_t Line = 0;
  // The byte of a binary file, counted from 0; -1 when not known.
  std::int64_t ByteOffset = -1;
  // What the bytes at ByteOffset hold ("index count"); may be empty.
  std::string Field;

  bool Known() const { return Line > 0 || ByteOffset >= 0; }
};

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  Error(const std::string& Message, TErrorPlace Place) : std::runtime_error(Message), Place_(std::move(Place)) {}

  const TErrorPlace& Place() const { return Place_; }
  // For a reader that learns the place only once the failure reaches it.
  void SetPlace(TErrorPlace Place) { Place_ = std::move(Place); }

 private:
  TErrorPlace Place_;
};

// The place a failure carries; nothing when it is no Error or carries none.
TErrorPlace PlaceOf(const std::exception& Failure);

// The place in words, for a line of its own: "line 12", "byte 20 (index
// count)"; empty when not known.
std::string PlaceText(const TErrorPlace& Place);

// The failure as a compiler or a GNU tool words one about File:
// "ship.ase:12: <message>" for a line, "ship.xm: byte 20 (index count):
// <message>" for a byte, "ship.ase: <message>" for no place.
std::string MessageAt(const std::string& File, const TErrorPlace& Place, const std::string& Message);

// A token of the file as a message quotes it: as it stands up to 64 bytes;
// a longer one cut to its first 61 bytes (fewer, so as not to cut a UTF-8
// character in two) and "...". A file of one 50 MB token then does not make
// a 50 MB message.
std::string QuotedToken(std::string_view Token);

// The fixed texts of failures that carry no detail, kept in one place so that
// every layer words them alike.
inline constexpr const char* kRangeCheckError = "Range check error";
inline constexpr const char* kOutOfMemory = "Out of memory";
inline constexpr const char* kFloatingPointOverflow = "Floating point overflow";
// A write that found no room on the disk (or beyond the user's quota).
inline constexpr const char* kDiskFull = "Disk full";

}  // namespace meshferry
