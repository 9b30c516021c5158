#include <unistd.h>

#include <iostream>

#include "cli/CommandLine.h"

int main(int ArgCount, char** Arguments) {
  meshferry::TConsole Console{std::cout, std::cerr, std::cin, isatty(STDIN_FILENO) != 0,
                              isatty(STDERR_FILENO) != 0};
  return meshferry::RunCommandLine(ArgCount, Arguments, Console);
}
