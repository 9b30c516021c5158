#pragma once
// A failure of reading OBJ text that belongs to one line of it: the text of
// what went wrong and the line's number, each on its own for a caller that
// shows the place its own way ("ship.obj:12: ..."), and together in what()
// ("line 12: ...") for one that shows the message as it comes.

#include <cstdint>
#include <string>

#include "platform/Error.h"

namespace meshferry {

class TObjLineError : public Error {
 public:
  TObjLineError(std::uint32_t Line, const std::string& Detail)
      : Error("line " + std::to_string(Line) + ": " + Detail), Line_(Line), Detail_(Detail) {}

  // Counted from 1.
  std::uint32_t Line() const { return Line_; }
  // The message without its line.
  const std::string& Detail() const { return Detail_; }

 private:
  std::uint32_t Line_;
  std::string Detail_;
};

}  // namespace meshferry
