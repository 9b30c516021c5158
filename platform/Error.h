#pragma once
// The one failure type of the system: an exception carrying the text shown to
// the user. Every layer raises it; only the hosts (window, command line) catch.

#include <stdexcept>
#include <string>

namespace meshferry {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The fixed texts of failures that carry no detail, kept in one place so that
// every layer words them alike.
inline constexpr const char* kRangeCheckError = "Range check error";
inline constexpr const char* kOutOfMemory = "Out of memory";
inline constexpr const char* kFloatingPointOverflow = "Floating point overflow";
// A write that found no room on the disk (or beyond the user's quota).
inline constexpr const char* kDiskFull = "Disk full";

}  // namespace meshferry
