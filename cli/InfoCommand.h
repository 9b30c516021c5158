#pragma once
// `meshferry info [--json] FILE...`: the facts of each file, as text for
// people or as one JSON document (schema: docs/info-schema.json).

#include <string>
#include <vector>

#include "cli/CommandLine.h"

namespace CLI {
class App;
}

namespace meshferry {

struct TInfoOptions {
  bool Json = false;
  std::vector<std::string> Files;
};

void AddInfoOptions(CLI::App& Command, TInfoOptions& Options);

// Returns the exit status: 0 when every file could be read, else 1.
int RunInfo(const TInfoOptions& Options, TConsole& Console);

}  // namespace meshferry
