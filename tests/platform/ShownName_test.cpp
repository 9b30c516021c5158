#include "platform/ShownName.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace meshferry {
namespace {

struct TShownCase {
  std::string Name;
  std::string Shown;  // as GNU ls --quoting-style=shell-escape shows it in a UTF-8 locale
};

const TShownCase kCases[] = {
    {"box.xm", "box.xm"},
    {"plain name.xm", "plain name.xm"},
    {"it's.xm", "it's.xm"},
    {"u\xC3\xA9.xm", "u\xC3\xA9.xm"},  // é is text
    {"a\nb.xm", "'a'$'\\n''b.xm'"},
    {"\nb", "''$'\\n''b'"},
    {"tab\tx", "'tab'$'\\t''x'"},
    {"\a\b\f\r\v", "''$'\\a\\b\\f\\r\\v'"},
    {"\n\x01", "''$'\\n\\001'"},
    {"it's\x1B[31m", "'it'\\''s'$'\\033''[31m'"},
    {"a\n'", "'a'$'\\n'\\'''"},
    {"a\n\n'b'", "'a'$'\\n\\n'\\''b'\\'''"},
    {"x\x7Fy", "'x'$'\\177''y'"},
    {"c\xC2\x9B" "d", "'c'$'\\302\\233''d'"},  // U+009B, a terminal's one-byte CSI
    {"l\xE9.xm", "'l'$'\\351''.xm'"},          // Latin-1, no part of UTF-8
    {"e\xE9\x1B", "'e'$'\\351\\033'"},
    {"cut\xE2\x82", "'cut'$'\\342\\202'"},  // a character cut short
};

TEST(ShownName, QuotesOnlyNamesATerminalWouldActOnAsTheGnuToolsDo) {
  for (const TShownCase& Case : kCases) {
    SCOPED_TRACE(Case.Shown);
    EXPECT_EQ(ShownName(Case.Name), Case.Shown);
  }
}

// What the quoting is for: pasted into a shell, a shown name is the name.
TEST(ShownName, AShellReadsTheNameBackFromWhatIsShown) {
  if (std::system("bash -c true >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash here";
  for (const TShownCase& Case : kCases) {
    SCOPED_TRACE(Case.Shown);
    const std::string Shown = ShownName(Case.Name);
    if (Shown == Case.Name) continue;  // plain: nothing for the shell to undo
    const std::string Script = "printf %s " + Shown;
    std::string Quoted = "'";  // the script itself, single-quoted for bash -c
    for (char C : Script) Quoted += C == '\'' ? std::string("'\\''") : std::string(1, C);
    Quoted += "'";
    FILE* Pipe = ::popen(("bash -c " + Quoted).c_str(), "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Read;
    char Buffer[256];
    for (std::size_t Got; (Got = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Read.append(Buffer, Got);
    EXPECT_EQ(::pclose(Pipe), 0);
    EXPECT_EQ(Read, Case.Name);
  }
}

}  // namespace
}  // namespace meshferry
