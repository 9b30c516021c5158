// A file that another program makes at the output's place while the contents
// are being written: never replaced unasked, on every system.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/File.h"
#include "support/TempDir.h"
#include "support/TemporaryKinds.h"

namespace meshferry {
namespace {

using testing::EntryNames;
using testing::ReadBytes;
using testing::TTempDir;
using testing::WriteBytes;

using testing::KindName;
using testing::Temporary;
constexpr auto& kKinds = testing::kTemporaryKinds;

TEST(FileReplace, FileThatAppearsWhileWritingIsNeverReplacedUnasked) {
  for (const Temporary Kind : kKinds) {
    SCOPED_TRACE(KindName(Kind));
    TTempDir Dir;
    const std::string Path = Dir / "out.xm";
    TAtomicOutputFile File(Path, TAtomicOutputFile::CreateErrors::InOut, Kind);
    File.Write("ours");
    WriteBytes(Path, "theirs");
    EXPECT_FALSE(File.Commit(false));
    EXPECT_EQ(ReadBytes(Path), "theirs");
    // Asked again and answered yes, the same contents replace it.
    EXPECT_TRUE(File.Commit(true));
    EXPECT_EQ(ReadBytes(Path), "ours");
    EXPECT_EQ(EntryNames(Dir.Path()), std::set<std::string>{"out.xm"});
  }
}

TEST(FileReplace, SaveFileAsksWhenAFileAppearedAndKeepsItOnNo) {
  for (const bool Answer : {false, true}) {
    SCOPED_TRACE(Answer ? "yes" : "no");
    TTempDir Dir;
    const std::string Path = Dir / "out.ase";
    int Questions = 0;
    // No file was there when the user could have been asked.
    const TReplaceQuestion Question{false, [&] {
                                      ++Questions;
                                      return Answer;
                                    }};
    const bool Saved = SaveFile(
        Path, TAtomicOutputFile::CreateErrors::InOut,
        [&](TBufferedOutput& Out) {
          Out.Append("ours");
          WriteBytes(Path, "theirs");  // another program, after the existence check
        },
        Question);
    EXPECT_EQ(Saved, Answer);
    EXPECT_EQ(Questions, 1);
    EXPECT_EQ(ReadBytes(Path), Answer ? "ours" : "theirs");
    EXPECT_EQ(EntryNames(Dir.Path()), std::set<std::string>{"out.ase"});
  }
}

}  // namespace
}  // namespace meshferry
