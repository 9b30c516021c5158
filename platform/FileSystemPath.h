#pragma once
// std::filesystem paths from and to the UTF-8 texts that the program keeps
// every path in. The narrow forms of std::filesystem (path(std::string),
// string()) are the code page's on Windows, which loses or refuses every
// character that it lacks; the UTF-8 forms work on every system.

#include <filesystem>
#include <string>

namespace meshferry {

inline std::filesystem::path PathFromUtf8(const std::string& Text) {
  return std::filesystem::path(std::u8string(Text.begin(), Text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& Path) {
  const std::u8string Text = Path.u8string();
  return std::string(Text.begin(), Text.end());
}

}  // namespace meshferry
