// The two jobs against an unlucky or hostile file system: every fault ends
// with the exact message, an existing target byte for byte as it was (mode,
// owner, links included) and no temporary left in the target folder.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <set>

#include "convert/AseToXm.h"
#include "convert/BatchRun.h"
#include "convert/XmToAse.h"
#include "platform/Error.h"
#include "platform/File.h"
#include "support/ChildProcess.h"
#include "support/RecordingHost.h"
#include "support/Sanitizers.h"
#include "support/TempDir.h"
#include "support/XmBytes.h"

namespace meshferry {
namespace {

using testing::EntryNames;
using testing::ReadBytes;
using testing::RunAsNobody;
using testing::RunInChild;
using testing::TRecordingHost;
using testing::TTempDir;
using testing::kAddressSanitizer;
using testing::TXmBytes;
using testing::WriteBytes;
using testing::kNobody;

bool IsRoot() { return ::geteuid() == 0; }

// An XM mesh of Count vertices (its ASE text is about 70 bytes a vertex).
std::string XmOfVertices(int Count) {
  TXmBytes Bytes;
  Bytes.Header(4, 0, 0x20000002, 16, Count, 0);
  for (int I = 0; I < Count; ++I) Bytes.Plain(0.1f * float(I), 1, 2);
  return Bytes.Bytes();
}

// An ASE scene of Count vertices and no faces (its XM is 16 bytes a vertex).
std::string AseOfVertices(int Count) {
  std::string Text = "*GEOMOBJECT {\n*MESH {\n*MESH_NUMVERTEX " + std::to_string(Count) + "\n*MESH_VERTEX_LIST {\n";
  for (int I = 0; I < Count; ++I) Text += "*MESH_VERTEX " + std::to_string(I) + " 1.5 2 3\n";
  return Text + "}\n}\n}\n";
}

// One conversion direction: its job, its file names, and how it reports a
// file it cannot create.
struct TDirection {
  const char* Name;
  TJob Job;
  const char* SourceName;
  std::string (*Source)(int Vertices);
  const char* OutputName;
  bool CannotCreateForm;  // "Cannot create file ..." rather than the in/out texts

  // The in/out texts name what the failure concerns: the file, or the
  // folder where no file could be made.
  std::string CreateError(const std::string& Path, int ErrorNumber, const std::string& Concerned = {}) const {
    if (!CannotCreateForm) return InOutErrorText(ErrorNumber, Concerned.empty() ? Path : Concerned);
    return "Cannot create file \"" + AbsolutePath(Path) + "\". " + std::strerror(ErrorNumber);
  }
};

const TDirection kDirections[] = {
    {"XM to ASE", &ConvertXmToAse, "mesh.xm", &XmOfVertices, "mesh.ase", false},
    {"ASE to XM", &ConvertAseToXm, "mesh.ase", &AseOfVertices, "mesh.xm", true},
};

// What must not change about an existing target.
struct TSnapshot {
  std::string Bytes;
  struct stat Info {};
  std::string LinkText;  // of the path itself, when it is a symbolic link

  static TSnapshot Of(const std::string& Path) {
    TSnapshot S;
    ::lstat(Path.c_str(), &S.Info);
    if (S_ISLNK(S.Info.st_mode)) S.LinkText = std::filesystem::read_symlink(Path).string();
    if (S_ISREG(S.Info.st_mode)) S.Bytes = ReadBytes(Path);
    return S;
  }
  friend void ExpectSame(const TSnapshot& Before, const TSnapshot& After) {
    EXPECT_EQ(After.Bytes, Before.Bytes);
    EXPECT_EQ(After.Info.st_mode, Before.Info.st_mode);
    EXPECT_EQ(After.Info.st_uid, Before.Info.st_uid);
    EXPECT_EQ(After.Info.st_gid, Before.Info.st_gid);
    EXPECT_EQ(After.Info.st_ino, Before.Info.st_ino);
    EXPECT_EQ(After.LinkText, Before.LinkText);
  }
};

std::string Convert(const TDirection& Direction, const std::string& SourceFolder, const std::string& TargetFolder,
                TJobHost& Host) {
  try {
    Direction.Job(SourceFolder, Direction.SourceName, TargetFolder, Host);
  } catch (const Error& Failure) {
    return Failure.what();
  }
  return "converted";
}

class FileSystemFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    // Open to nobody too, for the tests that drop root.
    ::chmod(Source.Path().c_str(), 0755);
    ::chmod(Target.Path().c_str(), 0777);
  }
  std::string Output(const TDirection& Direction) const { return Target / Direction.OutputName; }
  void WriteSource(const TDirection& Direction, int Vertices = 3) {
    WriteBytes(Source / Direction.SourceName, Direction.Source(Vertices));
  }
  TTempDir Source, Target;
  TRecordingHost Host;
};

// A full disk: a small file system of its own, where root may mount one;
// and a file-size limit in a child, whose SIGXFSZ must become a failed
// write instead of ending the process.
TEST_F(FileSystemFaults, FullDiskKeepsTheTargetAndLeavesNothing) {
  const bool Mounted = IsRoot() && ::mount("tmpfs", Target.Path().c_str(), "tmpfs", 0, "size=256k") == 0;
  struct {
    const char* Case;
    bool SizeLimit;
    const char* Message;
  } Ways[] = {{"full file system", false, "Disk full: "}, {"file-size limit", true, "I/O error 27 (File too large): "}};
  for (const auto& Way : Ways) {
    if (!Way.SizeLimit && !Mounted) continue;
    for (const TDirection& Direction : kDirections) {
      SCOPED_TRACE(std::string(Way.Case) + ", " + Direction.Name);
      WriteSource(Direction, 40000);
      WriteBytes(Output(Direction), "previous");
      const TSnapshot Before = TSnapshot::Of(Output(Direction));
      const std::string Message = RunInChild([&](const std::function<void()>&) -> std::string {
                                    const struct rlimit Small {200000, 200000};
                                    if (Way.SizeLimit) ::setrlimit(RLIMIT_FSIZE, &Small);
                                    return Convert(Direction, Source.Path(), Target.Path(), Host);
                                  }).Report;
      EXPECT_EQ(Message, Way.Message + Output(Direction));
      ExpectSame(Before, TSnapshot::Of(Output(Direction)));
      EXPECT_EQ(EntryNames(Target.Path()), std::set<std::string>{Direction.OutputName});
      std::filesystem::remove(Output(Direction));
    }
  }
  if (Mounted) ::umount(Target.Path().c_str());
}

// Tests and CI run as root, who may write anything: the cases of a user
// without that right run as nobody.
TEST_F(FileSystemFaults, WhatTheUserMayNotWriteIsRefusedUntouched) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as another user";
  for (const TDirection& Direction : kDirections) {
    SCOPED_TRACE(Direction.Name);
    WriteSource(Direction);
    // A read-only folder without the file.
    TTempDir Closed;
    ::chmod(Closed.Path().c_str(), 0755);
    EXPECT_EQ(RunAsNobody([&] { return Convert(Direction, Source.Path(), Closed.Path(), Host); }),
              Direction.CreateError(Closed / Direction.OutputName, EACCES, Closed.Path()));
    EXPECT_TRUE(EntryNames(Closed.Path()).empty());
    // A read-only file of nobody's own in a folder nobody may write.
    WriteBytes(Output(Direction), "read only");
    ::chown(Output(Direction).c_str(), kNobody, kNobody);
    ::chmod(Output(Direction).c_str(), 0444);
    const TSnapshot Before = TSnapshot::Of(Output(Direction));
    EXPECT_EQ(RunAsNobody([&] { return Convert(Direction, Source.Path(), Target.Path(), Host); }),
              Direction.CreateError(Output(Direction), EACCES));
    ExpectSame(Before, TSnapshot::Of(Output(Direction)));
    EXPECT_EQ(EntryNames(Target.Path()), std::set<std::string>{Direction.OutputName});
    std::filesystem::remove(Output(Direction));
  }
}

// What a plain rewrite could write, the converter writes, keeping what a
// rename would lose: the owner nobody could not give the file, or the file
// itself in a folder where nobody can make no temporary.
TEST_F(FileSystemFaults, WritableFilesTheUserCannotReplaceAreRewrittenInPlace) {
  if (!IsRoot()) GTEST_SKIP() << "needs root to act as another user";
  struct {
    const char* Case;
    mode_t FolderMode;
    uid_t Owner;
  } Cases[] = {{"another user's writable file", 0777, 0}, {"own file in a read-only folder", 0755, kNobody}};
  for (const auto& Case : Cases) {
    for (const TDirection& Direction : kDirections) {
      SCOPED_TRACE(std::string(Case.Case) + ", " + Direction.Name);
      WriteSource(Direction);
      TTempDir Plain;
      Direction.Job(Source.Path(), Direction.SourceName, Plain.Path(), Host);
      const std::string Expected = ReadBytes(Plain / Direction.OutputName);
      ::chmod(Target.Path().c_str(), Case.FolderMode);
      WriteBytes(Output(Direction), std::string(100000, 'x'));  // longer than the new contents
      ::chown(Output(Direction).c_str(), Case.Owner, Case.Owner);
      ::chmod(Output(Direction).c_str(), 0666);
      const TSnapshot Before = TSnapshot::Of(Output(Direction));
      EXPECT_EQ(RunAsNobody([&] { return Convert(Direction, Source.Path(), Target.Path(), Host); }), "converted");
      const TSnapshot After = TSnapshot::Of(Output(Direction));
      EXPECT_EQ(After.Info.st_ino, Before.Info.st_ino);
      EXPECT_EQ(After.Info.st_uid, Case.Owner);
      EXPECT_EQ(After.Info.st_mode & 07777, 0666u);
      EXPECT_EQ(After.Bytes, Expected);
      EXPECT_EQ(EntryNames(Target.Path()), std::set<std::string>{Direction.OutputName});
      ::chmod(Target.Path().c_str(), 0777);
      std::filesystem::remove(Output(Direction));
    }
  }
}

TEST_F(FileSystemFaults, RootReplacingAnotherUsersFileKeepsItTheirs) {
  if (!IsRoot()) GTEST_SKIP() << "needs root";
  for (const TDirection& Direction : kDirections) {
    SCOPED_TRACE(Direction.Name);
    WriteSource(Direction);
    WriteBytes(Output(Direction), "theirs");
    ::chown(Output(Direction).c_str(), kNobody, kNobody);
    ::chmod(Output(Direction).c_str(), 0640);
    EXPECT_EQ(Convert(Direction, Source.Path(), Target.Path(), Host), "converted");
    const TSnapshot After = TSnapshot::Of(Output(Direction));
    EXPECT_NE(After.Bytes, "theirs");
    EXPECT_EQ(After.Info.st_uid, kNobody);
    EXPECT_EQ(After.Info.st_gid, kNobody);
    EXPECT_EQ(After.Info.st_mode & 07777, 0640u);
    EXPECT_EQ(EntryNames(Target.Path()), std::set<std::string>{Direction.OutputName});
    std::filesystem::remove(Output(Direction));
  }
}

// A link stays a link: the file it names gets the new contents, also when
// it does not exist yet, and a link to something that is no file is refused.
TEST_F(FileSystemFaults, SymbolicLinksAreFollowedAndKept) {
  for (const TDirection& Direction : kDirections) {
    SCOPED_TRACE(Direction.Name);
    WriteSource(Direction);
    TTempDir Elsewhere;
    const std::string Real = Elsewhere / "real";
    // A link to a file.
    WriteBytes(Real, "old");
    std::filesystem::create_symlink(Real, Output(Direction));
    EXPECT_EQ(Convert(Direction, Source.Path(), Target.Path(), Host), "converted");
    EXPECT_EQ(std::filesystem::read_symlink(Output(Direction)), Real);
    EXPECT_EQ(ReadBytes(Real).substr(0, 4), Direction.CannotCreateForm ? std::string("\x04\0\0\0", 4) : "*3DS");
    // A dangling relative link, with overwriting declined: nothing exists to
    // keep, so the file is made where the link points.
    std::filesystem::remove(Output(Direction));
    std::filesystem::remove(Real);
    std::filesystem::create_symlink("made-by-link", Output(Direction));
    Host.OverwriteAnswer = false;
    EXPECT_EQ(Convert(Direction, Source.Path(), Target.Path(), Host), "converted");
    Host.OverwriteAnswer = true;
    EXPECT_TRUE(std::filesystem::is_symlink(Output(Direction)));
    EXPECT_EQ(ReadBytes(Target / "made-by-link"), ReadBytes(Output(Direction)));
    EXPECT_FALSE(ReadBytes(Output(Direction)).empty());
    std::filesystem::remove(Target / "made-by-link");
    std::filesystem::remove(Output(Direction));
    // A link to a folder: no question, refused, the folder untouched.
    ::chmod(Elsewhere.Path().c_str(), 0751);
    std::filesystem::create_symlink(Elsewhere.Path(), Output(Direction));
    const TSnapshot Folder = TSnapshot::Of(Elsewhere.Path());
    Host.Calls.clear();
    EXPECT_EQ(Convert(Direction, Source.Path(), Target.Path(), Host), Direction.CreateError(Output(Direction), EISDIR));
    EXPECT_EQ(Host.Calls, std::vector<std::string>{std::string("status ") + Direction.SourceName + " Loaded"});
    ExpectSame(Folder, TSnapshot::Of(Elsewhere.Path()));
    EXPECT_TRUE(EntryNames(Elsewhere.Path()).empty());
    EXPECT_EQ(EntryNames(Target.Path()), std::set<std::string>{Direction.OutputName});
    std::filesystem::remove(Output(Direction));
  }
}

TEST_F(FileSystemFaults, HardLinkedTargetStaysOneFileUnderAllItsNames) {
  for (const TDirection& Direction : kDirections) {
    SCOPED_TRACE(Direction.Name);
    WriteSource(Direction);
    WriteBytes(Output(Direction), "shared");
    std::filesystem::create_hard_link(Output(Direction), Target / "other-name");
    const TSnapshot Before = TSnapshot::Of(Output(Direction));
    EXPECT_EQ(Convert(Direction, Source.Path(), Target.Path(), Host), "converted");
    const TSnapshot After = TSnapshot::Of(Output(Direction));
    EXPECT_EQ(After.Info.st_ino, Before.Info.st_ino);
    EXPECT_EQ(After.Info.st_nlink, 2u);
    EXPECT_NE(After.Bytes, "shared");
    EXPECT_EQ(ReadBytes(Target / "other-name"), After.Bytes);
    EXPECT_EQ(EntryNames(Target.Path()), (std::set<std::string>{Direction.OutputName, "other-name"}));
    std::filesystem::remove(Output(Direction));
    std::filesystem::remove(Target / "other-name");
  }
}

// Refused before a byte is written: a folder (never a question, as it is
// no file), a FIFO and a device (asked about, then refused).
TEST_F(FileSystemFaults, WhatIsNoFileInTheOutputsPlaceIsRefused) {
  struct {
    const char* Case;
    void (*Make)(const std::string& Path);
    int ErrorNumber;
    bool Asked;
  } Cases[] = {
      {"folder", [](const std::string& Path) { std::filesystem::create_directory(Path); }, EISDIR, false},
      {"FIFO", [](const std::string& Path) { ::mkfifo(Path.c_str(), 0644); }, EEXIST, true},
      {"device", [](const std::string& Path) { std::filesystem::create_symlink("/dev/null", Path); }, EEXIST, true},
  };
  for (const auto& Case : Cases) {
    for (const TDirection& Direction : kDirections) {
      SCOPED_TRACE(std::string(Case.Case) + ", " + Direction.Name);
      WriteSource(Direction);
      Case.Make(Output(Direction));
      const TSnapshot Before = TSnapshot::Of(Output(Direction));
      Host.Calls.clear();
      EXPECT_EQ(Convert(Direction, Source.Path(), Target.Path(), Host),
                Direction.CreateError(Output(Direction), Case.ErrorNumber));
      std::vector<std::string> Calls{std::string("status ") + Direction.SourceName + " Loaded"};
      if (Case.Asked) Calls.push_back("confirm " + Output(Direction));
      EXPECT_EQ(Host.Calls, Calls);
      ExpectSame(Before, TSnapshot::Of(Output(Direction)));
      EXPECT_EQ(EntryNames(Target.Path()), std::set<std::string>{Direction.OutputName});
      std::filesystem::remove_all(Output(Direction));
    }
  }
}

// Names up to the system's 255 bytes (the longer of source and output
// reaches it): the temporary's name must not be longer than the output's.
TEST_F(FileSystemFaults, NamesOfTheLongestLegalLengthAreWritten) {
  for (const TDirection& Direction : kDirections) {
    SCOPED_TRACE(Direction.Name);
    const std::string OutputExtension = std::filesystem::path(Direction.OutputName).extension();
    const std::string SourceExtension = std::filesystem::path(Direction.SourceName).extension();
    const std::string Stem(255 - std::max(OutputExtension.size(), SourceExtension.size()), 's');
    const std::string SourceName = Stem + SourceExtension;
    WriteBytes(Source / SourceName, Direction.Source(3));
    Host.Calls.clear();
    Direction.Job(Source.Path(), SourceName, Target.Path(), Host);
    EXPECT_EQ(Host.Calls.at(1), "status " + Stem + OutputExtension + " Saved");
    EXPECT_EQ(EntryNames(Target.Path()), std::set<std::string>{Stem + OutputExtension});
    std::filesystem::remove(Target / (Stem + OutputExtension));
  }
}

// A batch whose files go away under it: a source listed and then removed,
// then the target folder itself.
class TVanishingHost final : public TBatchHost {
 public:
  TVanishingHost(std::string Source, std::string Target) : Source_(std::move(Source)), Target_(std::move(Target)) {}
  std::vector<TBatchItem> SourceItems() override { return {{"a.xm", true}, {"b.xm", true}, {"c.xm", true}}; }
  std::string ModeText() override { return kModeXmToAse; }
  std::string SourceFolder() override { return Source_; }
  std::string TargetFolder() override { return Target_; }
  void SetProgressMax(int) override {}
  void SetProgressPosition(int) override {}
  void ShowClosingMessage(const std::string& Text) override { Log.push_back(Text); }
  void SetStatusText(const std::string& Text) override { Log.push_back(Text); }
  void RefreshTargetList() override { std::filesystem::remove(Source_ + "/b.xm"); }
  bool ConfirmOverwrite(const std::string&) override { return true; }
  bool ContinueAfterFailure(const std::string& FileName, const std::exception& Failure) override {
    Log.push_back(FileName + ": " + Failure.what());
    std::filesystem::remove_all(Target_);
    return true;
  }
  std::vector<std::string> Log;

 private:
  std::string Source_, Target_;
};

TEST_F(FileSystemFaults, FilesRemovedDuringABatchFailOnlyTheirOwnJobs) {
  for (const char* Name : {"a.xm", "b.xm", "c.xm"}) WriteBytes(Source / Name, XmOfVertices(3));
  const std::string Folder = Target / "out";
  std::filesystem::create_directory(Folder);
  TVanishingHost Host(Source.Path(), Folder);
  EXPECT_FALSE(RunBatch(Host));
  EXPECT_EQ(Host.Log, (std::vector<std::string>{
                          "a.xm Loaded", "a.ase Saved",
                          "b.xm: Cannot open file \"" + (Source / "b.xm") + "\". No such file or directory",
                          "c.xm Loaded", "c.xm: I/O error 2 (No such file or directory): " + Folder}));
}

// Sources too big to be read are refused before memory is spent on them:
// a file by its size, a stream once it has passed the limit.
TEST_F(FileSystemFaults, SourceBeyondWhatCanBeReadIsRefusedByItsSize) {
  const std::string Path = Source / "huge.ase";
  WriteBytes(Path, "");
  ASSERT_EQ(::truncate(Path.c_str(), 5'000'000'000), 0);  // sparse: no disk space used
  try {
    ConvertAseToXm(Source.Path(), "huge.ase", Target.Path(), Host);
    FAIL() << "converted";
  } catch (const Error& Failure) {
    EXPECT_EQ(std::string(Failure.what()),
              "The file \"" + Path + "\" holds 5000000000 bytes of ASE text; at most 2147483646 can be read");
  }
  EXPECT_TRUE(EntryNames(Target.Path()).empty());
}

// Memory that cannot be had is reported as "Out of memory", nothing written.
TEST_F(FileSystemFaults, ExhaustedMemoryIsOutOfMemory) {
  if (kAddressSanitizer) GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
  const std::string Path = Source / "mesh.ase";
  WriteBytes(Path, "");
  ASSERT_EQ(::truncate(Path.c_str(), 1'000'000'000), 0);
  const std::string Message = RunInChild([&](const std::function<void()>&) -> std::string {
                                const struct rlimit Small {512u << 20, 512u << 20};
                                if (::setrlimit(RLIMIT_AS, &Small) != 0) return "no limit";
                                return Convert(kDirections[1], Source.Path(), Target.Path(), Host);
                              }).Report;
  EXPECT_EQ(Message, "Out of memory");
  EXPECT_TRUE(EntryNames(Target.Path()).empty());
}

// The child writes a large file and is killed in the middle; what it wrote
// must not remain, and the file it would have replaced is as it was.
TEST_F(FileSystemFaults, SignalInTheMiddleOfAWriteLeavesNothing) {
  const int Signals[] = {SIGINT, SIGTERM, SIGHUP, SIGKILL};
  for (const auto Kind : {TAtomicOutputFile::Temporary::UnnamedWhereSupported, TAtomicOutputFile::Temporary::Named}) {
    for (const int Signal : Signals) {
      SCOPED_TRACE(std::string(strsignal(Signal)) +
                   (Kind == TAtomicOutputFile::Temporary::Named ? ", named temporary" : ", unnamed"));
      WriteBytes(Target / "out.ase", "previous");
      const TSnapshot Before = TSnapshot::Of(Target / "out.ase");
      const auto Result = RunInChild(
          [&](const std::function<void()>& Ready) -> std::string {
            TAtomicOutputFile File(Target / "out.ase", TAtomicOutputFile::CreateErrors::InOut, Kind);
            File.Write(std::string(1 << 20, 'n'));
            Ready();
            ::pause();
            return "not killed";
          },
          [&](pid_t Child) { ::kill(Child, Signal); });
      ASSERT_TRUE(WIFSIGNALED(Result.Status)) << Result.Report;
      EXPECT_EQ(WTERMSIG(Result.Status), Signal);
      ExpectSame(Before, TSnapshot::Of(Target / "out.ase"));
      // SIGKILL cannot be caught: a named temporary stays, for the sweep.
      std::set<std::string> Left = EntryNames(Target.Path());
      if (Signal == SIGKILL && Kind == TAtomicOutputFile::Temporary::Named) {
        EXPECT_EQ(Left.size(), 2u);
        EXPECT_EQ(std::erase_if(Left, [](const std::string& Name) { return Name.rfind(".meshferry-", 0) == 0; }), 1u);
      }
      EXPECT_EQ(Left, std::set<std::string>{"out.ase"});
      std::filesystem::remove_all(Target.Path());
      std::filesystem::create_directory(Target.Path());
    }
  }
}

}  // namespace
}  // namespace meshferry
