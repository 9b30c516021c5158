#pragma once
// The fixture of the XM to ASE job's tests: a source and a target folder and
// a host that records what the job asks of it.

#include <gtest/gtest.h>

#include <string>

#include "convert/XmToAse.h"
#include "support/RecordingHost.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry::testing {

class XmToAseTest : public ::testing::Test {
 protected:
  // Converts Bytes, stored as Name in the source folder, into the target folder.
  std::string Convert(const std::string& Name, const TXmBytes& Bytes) {
    WriteBytes(Source / Name, Bytes.Bytes());
    ConvertXmToAse(Source.Path(), Name, Target.Path(), Host);
    return ReadBytes(Target / (Name.substr(0, Name.size() - 3) + ".ase"));
  }
  TTempDir Source, Target;
  TRecordingHost Host;
};

}  // namespace meshferry::testing
