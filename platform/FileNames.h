#pragma once
// Which file names a mask takes and the order names are listed in: one rule
// for every list of files, the window's lists and recursive runs alike, so
// that both list a folder the same way.

#include <string_view>

namespace meshferry {

// True when Name matches one of the patterns of Masks, a ";"-separated list
// such as "*.glb;*.gltf". In a pattern '*' stands for any run of bytes, '?'
// for one byte, and letters match regardless of case, so that "*.xm" finds
// BOX.XM as well as box.xm.
bool MatchesMask(std::string_view Name, std::string_view Masks);

// The order of names: letter case aside first, so "b.xm" and "B.xm" stand
// together; then bytes, as unsigned values, so the order is total and the
// same on every run and every machine.
bool NameBefore(std::string_view A, std::string_view B);

// The order Windows' Explorer lists names in (StrCmpLogicalW): letter case
// aside, the accented Latin letters beside their plain ones ("ämber" after
// "a", before "B"), runs of digits compared as the numbers they are ("c2"
// before "c10"), punctuation before digits and digits before letters. Names
// equal by these rules fall back to NameBefore, so the order is total.
bool ExplorerNameBefore(std::string_view A, std::string_view B);

}  // namespace meshferry
