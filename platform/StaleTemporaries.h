#pragma once
// When to look for temporaries that a killed process left in a folder: the
// same on every system (FileReplace.cpp, FileReplaceWindows.cpp).

#include <string>

namespace meshferry {

// True the first time a folder is named: what a killed process left is an
// hour old by then, so one sweep a folder in each run is enough, and a batch
// of many files into one folder does not read that folder once a file.
bool FirstSweepOf(const std::string& Folder);

}  // namespace meshferry
