// The ASE writer against POSIX's file-size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "AseTestSupport.h"
#include "AseWriterFixture.h"
#include "ase/AseWriter.h"
#include "samples/SampleMeshes.h"

namespace meshferry {
namespace {

using testing::AseWriter;
using testing::ErrorOf;

// A write that fails in any chunk fails the whole file with the in/out
// message, leaves no file, and no chunk waits for ever for its turn.
TEST_F(AseWriter, AFailedChunkFailsTheFileAndEndsEveryTurn) {
  const xmmesh Grid = samples::MakeTexturedGrid(60);
  const std::string Path = (Folder_ / "cut.ase").string();
  struct rlimit Old;
  ::getrlimit(RLIMIT_FSIZE, &Old);
  auto OldSignal = std::signal(SIGXFSZ, SIG_IGN);
  TExecutor Pool(4);
  for (rlim_t Limit : {rlim_t{1000}, rlim_t{150000}, rlim_t{400000}}) {
    SCOPED_TRACE(Limit);
    struct rlimit Small = Old;
    Small.rlim_cur = Limit;
    ::setrlimit(RLIMIT_FSIZE, &Small);
    const std::string Message = ErrorOf([&] { WriteAseFile(Path, Grid, {}, {&Pool, 4, 50}); });
    ::setrlimit(RLIMIT_FSIZE, &Old);
    EXPECT_EQ(Message, "I/O error 27 (File too large): " + Path);  // EFBIG
    EXPECT_FALSE(std::filesystem::exists(Path));
    EXPECT_TRUE(std::filesystem::is_empty(Folder_));
  }
  std::signal(SIGXFSZ, OldSignal);
}

}  // namespace
}  // namespace meshferry
