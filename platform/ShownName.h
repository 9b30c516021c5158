#pragma once
// File names as the program shows them on a terminal.

#include <string>
#include <string_view>

namespace meshferry {

// Name as it is, unless it holds a byte a terminal would act on (a control
// character, DEL, a C1 control) or one that is no part of UTF-8 text: then
// quoted as the GNU tools quote in their "shell-escape" style, so that it
// can move no cursor and change no colour, and pasted into a shell gives the
// name back: "a\nb.xm" is shown 'a'$'\n''b.xm'. Ordinary names, spaces and
// all, are shown as they are.
std::string ShownName(std::string_view Name);

}  // namespace meshferry
