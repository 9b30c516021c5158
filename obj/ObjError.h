#pragma once
// A failure of reading OBJ text that belongs to one line of it. The line is
// the failure's place (platform/Error.h), so every host shows it where its
// user looks for it ("ship.obj:12: ..." on the command line); what() is the
// message alone, as of every failure that carries its place.

#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace meshferry {

class TObjLineError : public Error {
 public:
  TObjLineError(std::uint32_t Line, const std::string& Detail) : Error(Detail, PlaceOfLine(Line)), Line_(Line) {}

  // Counted from 1.
  std::uint32_t Line() const { return Line_; }
  // The message without its line: what() itself.
  std::string Detail() const { return what(); }

 private:
  static TErrorPlace PlaceOfLine(std::uint32_t Line) {
    TErrorPlace Place;
    Place.Line = Line;
    return Place;
  }
  std::uint32_t Line_;
};

}  // namespace meshferry
