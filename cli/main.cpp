#include <iostream>

#include "cli/CommandLine.h"

#ifdef _WIN32
#include <vector>

#include "cli/WindowsConsole.h"

int main() {
  meshferry::TWindowsConsole Windows;
  meshferry::TConsole Console{std::cout, std::cerr, std::cin, Windows.InIsTerminal(), Windows.ErrIsTerminal()};
  std::vector<const char*> Arguments = Windows.Arguments();
  // A double-click starts the program without arguments in a console of its
  // own: the help says what to do, where a usage error would vanish with
  // the window.
  if (Arguments.size() == 1 && Windows.OwnsConsole()) Arguments.push_back("--help");
  const int Status = meshferry::RunCommandLine(static_cast<int>(Arguments.size()), Arguments.data(), Console);
  Windows.HoldWindowOpen(std::cerr, std::cin);
  return Status;
}
#else
#include <signal.h>
#include <unistd.h>

#include "platform/StandardStreams.h"

int main(int ArgCount, char** Arguments) {
  // Before any file is opened, so none takes the number of a closed one.
  const meshferry::TClosedStandardStreams Closed = meshferry::HoldClosedStandardStreams();
  if (Closed.Out) std::cout.setstate(std::ios::badbit);
  if (Closed.Err) std::cerr.setstate(std::ios::badbit);
  // A reader that goes away (`| head`) makes the status lines fail like a
  // full disk, after the files are done, rather than end the run mid-copy.
  ::signal(SIGPIPE, SIG_IGN);
  meshferry::TConsole Console{std::cout, std::cerr, std::cin, isatty(STDIN_FILENO) != 0,
                              isatty(STDERR_FILENO) != 0};
  return meshferry::RunCommandLine(ArgCount, Arguments, Console);
}
#endif
