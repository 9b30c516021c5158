#pragma once
// The scriptable front end: `meshferry xm2ase [options] FILE...` runs the same
// batch as the window's button, with the terminal as its host.

#include <iosfwd>

namespace meshferry {

struct TConsole {
  std::ostream& Out;       // status texts, one a line
  std::ostream& Err;       // failures, questions, the progress bar
  std::istream& In;        // answers to the overwrite question
  bool InIsTerminal;       // a person can answer questions
  bool ErrIsTerminal;      // the progress bar may be drawn
};

// Returns the exit status: 0 every file converted, 1 a file failed or the
// output could not be written (standard output is then named on standard
// error), 2 a usage error.
int RunCommandLine(int ArgCount, const char* const* Arguments, TConsole& Console);

}  // namespace meshferry
