#include "platform/Error.h"

namespace meshferry {

namespace {

constexpr std::size_t kLongestQuotedToken = 64;
constexpr std::string_view kCutMark = "...";

bool IsUtf8Continuation(char Byte) { return (static_cast<unsigned char>(Byte) & 0xC0) == 0x80; }

}  // namespace

TErrorPlace PlaceOf(const std::exception& Failure) {
  if (const auto* Raised = dynamic_cast<const Error*>(&Failure)) return Raised->Place();
  return {};
}

std::string PlaceText(const TErrorPlace& Place) {
  if (Place.Line > 0) return "line " + std::to_string(Place.Line);
  if (Place.ByteOffset < 0) return {};
  std::string Text = "byte " + std::to_string(Place.ByteOffset);
  if (!Place.Field.empty()) Text += " (" + Place.Field + ")";
  return Text;
}

std::string MessageAt(const std::string& File, const TErrorPlace& Place, const std::string& Message) {
  if (Place.Line > 0) return File + ":" + std::to_string(Place.Line) + ": " + Message;
  if (Place.Known()) return File + ": " + PlaceText(Place) + ": " + Message;
  return File + ": " + Message;
}

std::string QuotedToken(std::string_view Token) {
  if (Token.size() <= kLongestQuotedToken) return std::string(Token);
  std::size_t Cut = kLongestQuotedToken - kCutMark.size();
  // A UTF-8 character has at most three bytes after its first; further back
  // the text is no UTF-8 (ASE names are 8-bit text of any code page).
  for (int Back = 0; Back < 3 && Cut > 0 && IsUtf8Continuation(Token[Cut]); ++Back) --Cut;
  if (IsUtf8Continuation(Token[Cut])) Cut = kLongestQuotedToken - kCutMark.size();
  return std::string(Token.substr(0, Cut)) + std::string(kCutMark);
}

}  // namespace meshferry
