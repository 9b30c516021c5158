#include <gtest/gtest.h>

#include <atomic>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Error.h"
#include "platform/File.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

TEST(FileContents, HoldsTheWholeFileWhateverKindOfFile) {
  TTempDir Dir;
  const std::string Text("ab\0cd\r\nlast", 11);
  WriteBytes(Dir / "text", Text);
  WriteBytes(Dir / "empty", "");
  EXPECT_EQ(TFileContents(Dir / "text").View(), Text);
  EXPECT_EQ(TFileContents(Dir / "empty").View(), "");

  // A pipe cannot be mapped: it is read instead.
  ASSERT_EQ(::mkfifo((Dir / "pipe").c_str(), 0600), 0);
  std::thread Writer([&] { WriteBytes(Dir / "pipe", Text); });
  const TFileContents FromPipe(Dir / "pipe");
  Writer.join();
  EXPECT_EQ(FromPipe.View(), Text);
}

// Read, not mapped: a file cut short after it was opened must not end the
// process with SIGBUS when its bytes are looked at.
TEST(FileContents, FileCutShortAfterReadingKeepsWhatWasRead) {
  TTempDir Dir;
  std::string Text(8 << 20, 'a');
  for (std::size_t I = 0; I < Text.size(); I += 4096) Text[I] = char('0' + I / 4096 % 10);
  WriteBytes(Dir / "big", Text);
  const TFileContents Contents(Dir / "big");
  ASSERT_EQ(::truncate((Dir / "big").c_str(), 0), 0);
  EXPECT_EQ(Contents.View(), Text);
}

// A large file is read in pieces side by side on the executor's threads
// (or one after the other on the calling thread); every byte must land
// where a plain sequential read puts it, and progress is told of each
// piece once.
TEST(FileContents, LargeFileReadInPiecesIsWholeAndInOrder) {
  struct TCounted : TReadProgress {
    void Arrived(std::uint64_t Count) override {
      Bytes += Count;
      ++Calls;
    }
    std::atomic<std::uint64_t> Bytes{0};
    std::atomic<int> Calls{0};
  };
  TTempDir Dir;
  std::string Text(40u << 20 | 12345, '\0');
  for (std::size_t I = 0; I < Text.size(); ++I) Text[I] = char('a' + (I / 4096 + I) % 26);
  WriteBytes(Dir / "large", Text);
  TExecutor Pool(4);
  for (TExecutor* Executor : {&Pool, &SerialExecutor()}) {
    TCounted Progress;
    TProgressVisitor Visitor(nullptr, &Progress);
    const TFileContents Contents(Dir / "large", UINT64_MAX, UINT64_MAX, &Visitor, *Executor);
    EXPECT_TRUE(Contents.View() == Text) << Executor->Workers() << " workers";
    EXPECT_EQ(Progress.Bytes, Text.size());
    EXPECT_EQ(Progress.Calls, int((Text.size() + TPieceVisitor::kPieceBytes - 1) / TPieceVisitor::kPieceBytes));
  }
}

// More than the limit is refused, a regular file by its size before a byte
// is read, a stream after one byte too many.
TEST(FileContents, BeyondTheLimitNothingIsKept) {
  TTempDir Dir;
  WriteBytes(Dir / "exact", std::string(1000, 'x'));
  WriteBytes(Dir / "over", std::string(1001, 'x'));
  EXPECT_EQ(TFileContents(Dir / "exact", 1000).View().size(), 1000u);
  const TFileContents Over(Dir / "over", 1000);
  EXPECT_TRUE(Over.Exceeded());
  EXPECT_EQ(Over.ExceededSize(), 1001u);
  EXPECT_TRUE(Over.View().empty());

  EXPECT_FALSE(TFileContents(Dir / "over", 5000, 1000).Exceeded());
  const TFileContents Zeros("/dev/zero", UINT64_MAX, 3 << 20);
  EXPECT_TRUE(Zeros.Exceeded());
  EXPECT_EQ(Zeros.ExceededSize(), 0u);

  ASSERT_EQ(::mkfifo((Dir / "pipe").c_str(), 0600), 0);
  std::thread Writer([&] { WriteBytes(Dir / "pipe", std::string(5000, 'p')); });
  const TFileContents Piped(Dir / "pipe", 4999);
  Writer.join();
  EXPECT_TRUE(Piped.Exceeded());
}

TEST(FileContents, FailureNamesTheAbsolutePathAndTheReason) {
  TTempDir Dir;
  struct {
    std::string Path;
    const char* Reason;
  } Cases[] = {{Dir / "missing", "No such file or directory"}, {Dir.Path(), "Is a directory"}};
  for (const auto& Case : Cases) {
    try {
      TFileContents Contents(Case.Path);
      ADD_FAILURE() << Case.Path << " opened";
    } catch (const Error& Failure) {
      EXPECT_EQ(std::string(Failure.what()), "Cannot open file \"" + AbsolutePath(Case.Path) + "\". " + Case.Reason);
    }
  }
}

bool InMemory(const std::string& Folder) {
  struct statfs Where;
  return ::statfs(Folder.c_str(), &Where) == 0 && Where.f_type == TMPFS_MAGIC;
}

// A folder of the test's own on the memory file system.
class TMemoryFolder {
 public:
  TMemoryFolder() {
    std::string Template = "/dev/shm/meshferry-test-XXXXXX";
    if (InMemory("/dev/shm") && ::mkdtemp(Template.data())) Path_ = Template;
  }
  ~TMemoryFolder() {
    std::error_code Ignored;
    if (!Path_.empty()) std::filesystem::remove_all(Path_, Ignored);
  }
  const std::string& Path() const { return Path_; }

 private:
  std::string Path_;
};

// Room taken ahead in memory is given back whether the contents end inside
// it or beyond it, and the file holds exactly what was written; on a disk
// nothing is taken.
TEST(PrepareRoom, MemoryTakenAheadIsGivenBackAndTheBytesAreExact) {
  TMemoryFolder Memory;
  if (Memory.Path().empty()) GTEST_SKIP() << "no memory file system at /dev/shm";
  struct {
    std::size_t Written;
    std::size_t PreparedSteps;
  } Cases[] = {{100'000, 4}, {5'000'000, 4}, {4 << 20, 4}, {0, 2}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(::testing::Message() << Case.Written << " bytes written, " << Case.PreparedSteps << " MiB prepared");
    const std::string Path = Memory.Path() + "/out";
    std::string Bytes(Case.Written, '\0');
    for (std::size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = char('a' + I % 23);
    {
      TAtomicOutputFile File(Path, TAtomicOutputFile::CreateErrors::InOut);
      for (std::size_t Step = 0; Step < Case.PreparedSteps; ++Step) EXPECT_TRUE(File.PrepareRoom(1 << 20, 4 << 20));
      EXPECT_EQ(File.PrepareRoom(1 << 20, Case.PreparedSteps << 20), false) << "more than MostAhead was taken";
      File.Write(Bytes.substr(0, Bytes.size() / 2));
      File.PrepareRoom(1 << 20, 4 << 20);
      File.Write(Bytes.substr(Bytes.size() / 2));
      ASSERT_TRUE(File.Commit());
    }
    struct stat Info;
    ASSERT_EQ(::stat(Path.c_str(), &Info), 0);
    EXPECT_EQ(std::size_t(Info.st_size), Bytes.size());
    EXPECT_LE(std::size_t(Info.st_blocks) * 512, (Bytes.size() + 4095) / 4096 * 4096) << "room was kept";
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Back;
    Back << In.rdbuf();
    EXPECT_TRUE(Back.str() == Bytes);
  }
  TTempDir Disk;
  if (!InMemory(Disk.Path())) {
    TAtomicOutputFile File(Disk / "out", TAtomicOutputFile::CreateErrors::InOut);
    EXPECT_FALSE(File.PrepareRoom(1 << 20, 4 << 20));
  }
}

}  // namespace
}  // namespace meshferry
