#pragma once
// The generated inputs of the memory benchmarks: one temporary folder per
// run (a probe process is told the parent's), files written in large
// pieces however many small pieces make them, and the bound every command
// is held to.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

namespace meshferry::bench {

// What a command may take beyond twice its input.
inline constexpr double kAllowanceKiB = 64 * 1024;

// A new folder under the system's temporary one, named Prefix and a few
// random letters.
inline std::string MakeInputFolder(const std::string& Prefix) {
  std::string Template = (std::filesystem::temp_directory_path() / (Prefix + "-XXXXXX")).string();
  if (!::mkdtemp(Template.data())) std::abort();
  return Template;
}

// The folder of the inputs.
inline std::string& InputFolder() {
  static std::string Path;
  return Path;
}

inline std::string InputPath(const std::string& Name) { return InputFolder() + "/" + Name; }

// A file of Head, Count pieces and Tail, in large writes. Piece either
// appends the I-th piece to the text (Piece(Text, I)) or returns it.
template <class MakePiece>
void WritePieces(const std::string& Name, const std::string& Head, long Count, MakePiece&& Piece,
                 const std::string& Tail) {
  std::ofstream Out(InputPath(Name), std::ios::binary);
  std::string Text = Head;
  for (long I = 0; I < Count; ++I) {
    if constexpr (std::is_invocable_v<MakePiece&, std::string&, long>)
      Piece(Text, I);
    else
      Text += Piece(I);
    if (Text.size() > (1u << 20)) {
      Out << Text;
      Text.clear();
    }
  }
  Out << Text << Tail;
}

}  // namespace meshferry::bench
