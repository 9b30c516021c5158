// Outputs beneath their output folder: folders resolved from the folder
// down, a folder swapped for a link while an output is made, links at the
// target, and the texts of the in/out failures that name what they concern.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/File.h"
#include "platform/FolderHandle.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TemporaryKinds.h"

namespace meshferry {
namespace {

namespace fs = std::filesystem;
using testing::EntryNames;
using testing::ReadBytes;
using testing::RunAsNobody;
using testing::RunInChild;
using testing::TTempDir;
using testing::WriteBytes;
using testing::kNobody;
using testing::KindName;
using testing::Temporary;
constexpr auto& kKinds = testing::kTemporaryKinds;

bool SameFolder(int Fd, const std::string& Path) {
  struct stat Opened, Expected;
  return ::fstat(Fd, &Opened) == 0 && ::stat(Path.c_str(), &Expected) == 0 && Opened.st_dev == Expected.st_dev &&
         Opened.st_ino == Expected.st_ino;
}

TEST(OpenFolderBeneath, FollowsWhatStaysBeneathAndRefusesWhatLeaves) {
  TTempDir Root, Elsewhere;
  fs::create_directories(Root / "a/b");
  fs::create_directory_symlink("b", Root / "a/in");
  fs::create_directory_symlink(Root / "a/b", Root / "abs");
  fs::create_directory_symlink(Elsewhere.Path(), Root / "out");
  fs::create_directory_symlink("../" + fs::path(Elsewhere.Path()).filename().string(), Root / "up-out");
  fs::create_directory_symlink("loop", Root / "loop");
  WriteBytes(Root / "file", "x");
  const struct {
    const char* Relative;
    int Failure;           // 0: opened
    const char* Expected;  // the folder it opens, beneath Root
  } Cases[] = {
      {"", 0, ""},          {"a/b", 0, "a/b"},       {"a/in", 0, "a/b"},      {"abs", 0, "a/b"},
      {"a/../a/b", 0, "a/b"}, {"a/in/..", 0, "a"},   {"..", EXDEV, ""},       {"a/../..", EXDEV, ""},
      {"out", EXDEV, ""},   {"up-out", EXDEV, ""},   {"loop", ELOOP, ""},     {"file", ENOTDIR, ""},
      {"missing", ENOENT, ""},
  };
  const TDescriptor RootFd(::open(Root.Path().c_str(), O_RDONLY | O_DIRECTORY));
  for (const TResolve Way : {TResolve::KernelWhereAvailable, TResolve::StepByStep})
    for (const auto& Case : Cases) {
      SCOPED_TRACE(std::string(Case.Relative) + (Way == TResolve::StepByStep ? ", step by step" : ", kernel"));
      errno = 0;
      const TDescriptor Fd(OpenFolderBeneath(RootFd.Get(), Case.Relative, Way));
      if (Case.Failure != 0) {
        EXPECT_FALSE(Fd);
        EXPECT_EQ(errno, Case.Failure);
        continue;
      }
      ASSERT_TRUE(Fd) << std::strerror(errno);
      EXPECT_TRUE(SameFolder(Fd.Get(), *Case.Expected ? Root / Case.Expected : Root.Path()));
    }
}

// What an output in Root/sub meets: nothing there, a file there, a file with
// a second name there. Elsewhere holds a file of the same name that a write
// escaping the output folder would replace.
struct TTargetCase {
  const char* Name;
  bool Existing;
  bool SecondLink;
};
constexpr TTargetCase kTargetCases[] = {
    {"new file", false, false}, {"replaced file", true, false}, {"file with two names", true, true}};

// The folder is swapped for a link to another folder after the output has
// opened it and before its contents are put in place: the output stays in
// the folder it opened, and nothing outside changes.
TEST(ConfinedOutput, AFolderSwappedForALinkMeanwhileSendsNothingElsewhere) {
  for (const Temporary Kind : kKinds)
    for (const TTargetCase& Case : kTargetCases) {
      SCOPED_TRACE(std::string(Case.Name) + ", " + KindName(Kind));
      TTempDir Root, Elsewhere;
      fs::create_directory(Root / "sub");
      WriteBytes(Elsewhere / "out.ase", "outside");
      if (Case.Existing) WriteBytes(Root / "sub/out.ase", "old");
      if (Case.SecondLink) fs::create_hard_link(Root / "sub/out.ase", Root / "second");
      TAtomicOutputFile File(TOutputPath(Root.Path(), "sub/out.ase", true), TAtomicOutputFile::CreateErrors::InOut,
                             Kind);
      File.Write("new ");
      fs::rename(Root / "sub", Root / "sub.real");
      fs::create_directory_symlink(Elsewhere.Path(), Root / "sub");
      File.Write("contents");
      EXPECT_TRUE(File.Commit());
      EXPECT_EQ(EntryNames(Elsewhere.Path()), std::set<std::string>{"out.ase"});
      EXPECT_EQ(ReadBytes(Elsewhere / "out.ase"), "outside");
      EXPECT_EQ(ReadBytes(Root / "sub.real/out.ase"), "new contents");
      EXPECT_EQ(EntryNames(Root / "sub.real"), std::set<std::string>{"out.ase"}) << "a temporary was left";
      if (Case.SecondLink) {
        EXPECT_EQ(ReadBytes(Root / "second"), "new contents");
      }
    }
}

// A link at the target is written through when the file it names lies
// beneath the output folder, and passed over when it lies outside; a plain
// output (not confined) follows it anywhere, as a plain rewrite would.
TEST(ConfinedOutput, ALinkAtTheTargetIsFollowedOnlyBeneathTheFolder) {
  TTempDir Root, Elsewhere;
  fs::create_directories(Root / "sub/real");
  const struct {
    const char* Case;
    std::string LinkText;
    std::string Real;  // the file the link names
    bool Confined;
    bool Written;
  } Cases[] = {
      {"relative, beneath", "real/a.ase", Root / "sub/real/a.ase", true, true},
      {"relative up, beneath", "../sub/real/b.ase", Root / "sub/real/b.ase", true, true},
      {"absolute, beneath", Root / "sub/real/c.ase", Root / "sub/real/c.ase", true, true},
      {"to a link beneath", "real-link.ase", Root / "sub/real/d.ase", true, true},
      {"absolute, outside", Elsewhere / "e.ase", Elsewhere / "e.ase", true, false},
      {"relative, outside", "../../" + fs::path(Elsewhere.Path()).filename().string() + "/f.ase",
       Elsewhere / "f.ase", true, false},
      {"outside, not confined", Elsewhere / "g.ase", Elsewhere / "g.ase", false, true},
  };
  fs::create_symlink("real/d.ase", Root / "sub/real-link.ase");
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Case);
    WriteBytes(Case.Real, "old");
    fs::remove(Root / "sub/out.ase");
    fs::create_symlink(Case.LinkText, Root / "sub/out.ase");
    std::string Failure;
    try {
      TAtomicOutputFile File(TOutputPath(Root.Path(), "sub/out.ase", Case.Confined),
                             TAtomicOutputFile::CreateErrors::InOut);
      File.Write("new");
      File.Commit();
    } catch (const TOutsideError& Outside) {
      Failure = Outside.what();
    }
    EXPECT_EQ(ReadBytes(Case.Real), Case.Written ? "new" : "old");
    EXPECT_TRUE(fs::is_symlink(Root / "sub/out.ase")) << "the link stays a link";
    EXPECT_EQ(Failure, Case.Written ? "" : Root / "sub/out.ase" + " leads to " + Case.Real + ", outside " +
                                               Root.Path() + "; nothing is written there");
  }
}

// The in/out texts name the path a failure concerns, and a bare number gets
// the system's words. Each case runs in a child, whose limits are its own.
TEST(InOutErrorTexts, NameTheReasonAndThePath) {
  const struct {
    const char* Case;
    std::function<std::string(const TTempDir& Root)> Concerned;  // the path the text names
    std::function<std::string(const TTempDir& Root)> Run;        // writes the output, returns the failure
    const char* Prefix;
  } Cases[] = {
      {"file-size limit", [](const TTempDir& Root) { return Root / "big.ase"; },
       [](const TTempDir& Root) {
         std::signal(SIGXFSZ, SIG_IGN);
         const struct rlimit Small {1000, 1000};
         ::setrlimit(RLIMIT_FSIZE, &Small);
         TAtomicOutputFile File(Root / "big.ase", TAtomicOutputFile::CreateErrors::InOut);
         File.Write(std::string(4000, 'x'));
         return std::string("written");
       },
       "I/O error 27 (File too large): "},
      {"too many open files", [](const TTempDir& Root) { return Root.Path(); },
       [](const TTempDir& Root) {
         const struct rlimit Few {32, 32};
         ::setrlimit(RLIMIT_NOFILE, &Few);
         std::vector<int> Taken;
         for (int Fd; (Fd = ::open("/dev/null", O_RDONLY)) >= 0;) Taken.push_back(Fd);
         try {
           TAtomicOutputFile File(Root / "a.ase", TAtomicOutputFile::CreateErrors::InOut);
         } catch (...) {
           // Before the failure is looked at: the sanitizers' own checks
           // of it need descriptors too.
           for (const int Fd : Taken) ::close(Fd);
           throw;
         }
         return std::string("made");
       },
       "I/O error 24 (Too many open files): "},
      {"name too long", [](const TTempDir& Root) { return Root / (std::string(300, 'n') + ".ase"); },
       [](const TTempDir& Root) {
         TAtomicOutputFile File(Root / (std::string(300, 'n') + ".ase"), TAtomicOutputFile::CreateErrors::InOut);
         return std::string("made");
       },
       "I/O error 36 (File name too long): "},
      {"write-protected folder", [](const TTempDir& Root) { return Root / "closed"; },
       [](const TTempDir& Root) {
         if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) return std::string("not nobody");
         TAtomicOutputFile File(TOutputPath(Root.Path(), "closed/a.ase", true), TAtomicOutputFile::CreateErrors::InOut);
         return std::string("made");
       },
       "File access denied: "},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.Case);
    TTempDir Root;
    ::chmod(Root.Path().c_str(), 0755);
    fs::create_directory(Root / "closed");
    ::chmod((Root / "closed").c_str(), 0555);
    const std::string Report =
        RunInChild([&](const std::function<void()>&) -> std::string {
          try {
            return Case.Run(Root);
          } catch (const Error& Failure) {
            return Failure.what();
          }
        }).Report;
    EXPECT_EQ(Report, Case.Prefix + Case.Concerned(Root));
    EXPECT_TRUE(EntryNames(Root.Path()) == std::set<std::string>{"closed"}) << "something was left behind";
    EXPECT_TRUE(fs::is_empty(Root / "closed"));
  }
  EXPECT_EQ(InOutErrorText(ENOSPC, "out/a.ase"), "Disk full: out/a.ase");
  EXPECT_EQ(InOutErrorText(ENOSPC), "Disk full");
}

}  // namespace
}  // namespace meshferry
