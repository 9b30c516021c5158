#include "platform/FileMapping.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/Error.h"
#include "support/TempDir.h"

namespace meshferry {
namespace {

using testing::TTempDir;
using testing::WriteBytes;

constexpr std::size_t kPage = 4096;

// Bytes that differ from page to page, so a page read from the wrong place shows.
std::string PagedText(std::size_t Size) {
  std::string Text(Size, 'a');
  for (std::size_t I = 0; I < Size; I += kPage) Text[I] = char('0' + I / kPage % 10);
  return Text;
}

TEST(FileMapping, MapsOnlyRegularFilesInTheSizeRange) {
  TTempDir Dir;
  const std::string Text = PagedText(3 * kPage + 17);
  WriteBytes(Dir / "text", Text);
  WriteBytes(Dir / "empty", "");

  const auto Mapped = TFileMapping::Map(Dir / "text", 1, UINT64_MAX);
  ASSERT_NE(Mapped, nullptr);
  EXPECT_EQ(Mapped->View(), Text);
  EXPECT_TRUE(Mapped->Unchanged());
  EXPECT_EQ(TFileMapping::Map(Dir / "text", Text.size() + 1, UINT64_MAX), nullptr) << "below the smallest";
  EXPECT_EQ(TFileMapping::Map(Dir / "text", 1, Text.size() - 1), nullptr) << "beyond the largest";
  EXPECT_EQ(TFileMapping::Map(Dir / "empty", 0, UINT64_MAX), nullptr);
  EXPECT_EQ(TFileMapping::Map("/dev/zero", 1, UINT64_MAX), nullptr) << "a device is read";
  // Opening fails as reading does.
  const std::string Missing = Dir / "missing";
  std::string Message;
  try {
    TFileMapping::Map(Missing, 1, UINT64_MAX);
  } catch (const Error& Failure) {
    Message = Failure.what();
  }
  EXPECT_EQ(Message, "Cannot open file \"" + Missing + "\". No such file or directory");
}

// A file cut short while mapped: its vanished pages read as zeros instead
// of ending the process with SIGBUS, and the mapping says it changed.
// Several mappings live at once; only the one whose file was cut is marked.
TEST(FileMapping, FileCutShortWhileMappedReadsZerosAndIsNoLongerUnchanged) {
  TTempDir Dir;
  const std::string Text = PagedText(64 * kPage + 100);
  WriteBytes(Dir / "cut", Text);
  WriteBytes(Dir / "kept", Text);
  const auto Cut = TFileMapping::Map(Dir / "cut", 1, UINT64_MAX);
  const auto Kept = TFileMapping::Map(Dir / "kept", 1, UINT64_MAX);
  ASSERT_NE(Cut, nullptr);
  ASSERT_NE(Kept, nullptr);
  const std::size_t NewSize = 10 * kPage + 5;
  ASSERT_EQ(::truncate((Dir / "cut").c_str(), static_cast<off_t>(NewSize)), 0);
  const std::string_view Seen = Cut->View();
  ASSERT_EQ(Seen.size(), Text.size());
  EXPECT_EQ(Seen.substr(0, NewSize), std::string_view(Text).substr(0, NewSize));
  // The page that holds the new end keeps its bytes up to it, zeros after.
  EXPECT_EQ(Seen.substr(11 * kPage), std::string(Text.size() - 11 * kPage, '\0'));
  EXPECT_FALSE(Cut->Unchanged());
  EXPECT_EQ(Kept->View(), Text);
  EXPECT_TRUE(Kept->Unchanged());
}

TEST(FileMapping, FileRewrittenInPlaceIsNoLongerUnchanged) {
  TTempDir Dir;
  const std::string Text = PagedText(8 * kPage);
  WriteBytes(Dir / "text", Text);
  const auto Mapped = TFileMapping::Map(Dir / "text", 1, UINT64_MAX);
  ASSERT_NE(Mapped, nullptr);
  const int Fd = ::open((Dir / "text").c_str(), O_WRONLY);
  ASSERT_GE(Fd, 0);
  ASSERT_EQ(::pwrite(Fd, "Z", 1, 5000), 1);
  ::close(Fd);
  EXPECT_EQ(Mapped->View().size(), Text.size());
  EXPECT_FALSE(Mapped->Unchanged());
}

// Killed by SIGBUS, or ended by the handler that was there before the
// recovery point's (a sanitizer's, which reports the fault and exits);
// never carried on past the faulting access (the statuses 3 to 5 below).
bool EndedByTheBusError(int Status) {
  if (WIFSIGNALED(Status)) return WTERMSIG(Status) == SIGBUS;
  return WIFEXITED(Status) && WEXITSTATUS(Status) != 0 && (WEXITSTATUS(Status) < 3 || WEXITSTATUS(Status) > 5);
}

// The recovery point is for the mappings it made: a SIGBUS anywhere else
// still ends the process, as it would without it.
TEST(FileMappingDeathTest, OtherBusErrorsStillEndTheProcess) {
  TTempDir Dir;
  WriteBytes(Dir / "ours", PagedText(4 * kPage));
  WriteBytes(Dir / "other", PagedText(4 * kPage));
  EXPECT_EXIT(
      {
        const auto Ours = TFileMapping::Map(Dir / "ours", 1, UINT64_MAX);
        const int Fd = ::open((Dir / "other").c_str(), O_RDONLY);
        auto* Other = static_cast<volatile const char*>(::mmap(nullptr, 4 * kPage, PROT_READ, MAP_PRIVATE, Fd, 0));
        if (Ours == nullptr || Other == MAP_FAILED || ::truncate((Dir / "other").c_str(), 0) != 0) std::_Exit(3);
        const char Byte = Other[3 * kPage];
        std::_Exit(Byte == 0 ? 4 : 5);
      },
      EndedByTheBusError, "");
}

}  // namespace
}  // namespace meshferry
