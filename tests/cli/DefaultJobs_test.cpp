#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include "cli/ConsoleBatch.h"
#include "platform/Executor.h"

namespace meshferry {
namespace {

std::size_t RowOf(std::string_view Subcommand) {
  for (std::size_t Row = 0; Row < Directions().size(); ++Row)
    if (Directions()[Row].Subcommand == Subcommand) return Row;
  ADD_FAILURE() << "no direction " << Subcommand;
  return 0;
}

std::vector<TBatchFile> FilesOf(std::string_view Subcommand, std::size_t Count, std::uint64_t Bytes) {
  return std::vector<TBatchFile>(Count, TBatchFile{"in", "mesh", "out", Bytes, RowOf(Subcommand)});
}

// Without -j a run has one worker per core, and a run of fewer files than
// cores no more than its text keeps busy: one for each 2 MiB of text (an XM
// file's text about twelve times its size), at least one a file.
TEST(DefaultJobs, FewFilesGetNoMoreWorkersThanTheirTextKeepsBusy) {
  const unsigned Cores = HardwareThreads();
  constexpr std::uint64_t MiB = 1u << 20;
  const struct {
    const char* Subcommand;
    std::size_t Files;
    std::uint64_t Bytes;  // each
    unsigned Workers;     // before the cores cap them
  } Cases[] = {
      {"ase2xm", 1, 1 * MiB, 1},       {"ase2xm", 1, 0, 1},          {"ase2xm", 1, 8 * MiB, 4},
      {"obj2xm", 1, 31 * MiB, 15},     {"xm2ase", 1, MiB / 12, 1},   {"xm2ase", 1, 1 * MiB, 6},
      {"xm2ase", 1, 1024 * MiB, 6144}, {"ase2xm", 3, 10'000, 3},      {"ase2xm", 2, 4 * MiB, 4},
  };
  for (const auto& Case : Cases)
    EXPECT_EQ(DefaultJobs(FilesOf(Case.Subcommand, Case.Files, Case.Bytes)), std::min(Case.Workers, Cores))
        << Case.Subcommand << ", " << Case.Files << " files of " << Case.Bytes << " bytes";
}

TEST(DefaultJobs, AsManyFilesAsCoresGetOneWorkerPerCore) {
  const unsigned Cores = HardwareThreads();
  EXPECT_EQ(DefaultJobs(FilesOf("ase2xm", Cores, 10)), Cores);
  EXPECT_EQ(DefaultJobs(FilesOf("xm2ase", Cores * 3, 0)), Cores);
}

}  // namespace
}  // namespace meshferry
