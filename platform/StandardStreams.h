#pragma once
// Standard input, output and error that the process was started without
// (`meshferry ... >&-`). Such a descriptor number would go to the next file
// the process opens, and the status lines into an output file; so each
// closed one is held by /dev/null, and the caller learns which they were, to
// treat writes to them as failed.

namespace meshferry {

struct TClosedStandardStreams {
  bool In = false;
  bool Out = false;
  bool Err = false;
};

TClosedStandardStreams HoldClosedStandardStreams();

}  // namespace meshferry
