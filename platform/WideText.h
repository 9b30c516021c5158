#pragma once
// UTF-8 and the UTF-16 of Windows' file names. The core keeps every path as
// UTF-8; the Windows side converts at the edge, when it calls the system.
//
// Windows takes any sequence of 16-bit units as a name, unpaired surrogates
// included, so the conversion is the lossless superset of UTF-8 (WTF-8): an
// unpaired surrogate becomes its own three-byte sequence and comes back as
// itself. Bytes that are no UTF-8 at all become U+FFFD.

#include <string>
#include <string_view>

namespace meshferry {

std::u16string Utf16FromUtf8(std::string_view Text);
std::string Utf8FromUtf16(std::u16string_view Text);

#ifdef _WIN32
// The same for the wchar_t texts of the system's wide functions.
inline std::wstring WideFromUtf8(std::string_view Text) {
  const std::u16string Units = Utf16FromUtf8(Text);
  return std::wstring(Units.begin(), Units.end());
}
inline std::string Utf8FromWide(std::wstring_view Text) {
  return Utf8FromUtf16(std::u16string(Text.begin(), Text.end()));
}
#endif

}  // namespace meshferry
