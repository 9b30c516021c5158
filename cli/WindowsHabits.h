#pragma once
// What the command line takes from Windows' own habits: "/?" for the help,
// command names in any letter case, files dropped on the program without a
// command, and a word on the quote that a trailing backslash keeps. Used on
// Windows only; the pieces are plain text work, tested on every system.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace meshferry {

#ifdef _WIN32
inline constexpr bool kWindowsHabits = true;
#else
inline constexpr bool kWindowsHabits = false;
#endif

// "/?" and "-?", Windows' way to ask for the help.
bool AsksForHelp(std::string_view Argument);

// Windows splits a command line by its own rule, under which a backslash
// before a quote keeps the quote: "C:\meshes\ase\" cube.xm becomes the one
// argument `C:\meshes\ase" cube.xm`. No Windows name holds a quote, so the
// first argument (after the program) that holds one, an object's name for
// --object aside, gets a message that says so and how to type it; empty
// when none does.
std::string QuoteAfterBackslashText(const std::vector<std::string>& Arguments);

// The files of a run without a command (files dropped on the program, which
// Windows starts with their paths alone): every argument after the program,
// when none is an option or a command name (in any letter case) and the
// first names something that Exists. Empty otherwise.
std::vector<std::string> DroppedFiles(const std::vector<std::string>& Arguments,
                                      const std::vector<std::string>& CommandNames,
                                      const std::function<bool(const std::string&)>& Exists);

}  // namespace meshferry
