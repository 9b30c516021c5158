// Whole batches through the command line, as a modder runs them:
//
// - FolderBatch: a dump of 2,000 meshes in nested folders (mostly small,
//   some large; plain and textured), converted with -r in both directions,
//   each iteration once with -j 1 and once with one job per core. Counters:
//   the two wall times and the speed-up (goal: 0.7 x cores, up to 8 cores).
// - SmallFilesBatch: 2,000 small meshes converted by one `meshferry -j 1`
//   run against one process per file (goal: 3 x faster).
// - FolderFlushes: 2,000 small meshes into one folder, replacing the files
//   there, with one job per core (Arg 0) or one job at a time (Arg 1): the
//   files made by their turn put in place with one flush of the folder,
//   against the reference that flushes it for every file. Counters: both
//   wall times and the speed-up.
// - SmallFilesFloor: 1,000 copies of the ripple sample (Arg 0: xm2ase of the
//   XM files, Arg 1: ase2xm of their ASE files) into one folder, replacing
//   the files there, as whole `meshferry` processes: with the default -j and
//   with -j 1 (goal on tmpfs: 4 x faster), against the floor of the same
//   output bytes written by one thread per core, each file to a temporary
//   in the folder, fdatasync, renamed over its target and the folder
//   flushed (goal on disk: the default -j within 1.3 x of it). Run it with
//   TMPDIR on the file system to measure.
//
//   build-bench/bench/bench_batch [--benchmark_repetitions=3]
//
// The files live under TMPDIR and are removed at the end.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "bench/Processes.h"
#include "cli/CommandLine.h"
#include "convert/BatchEngine.h"
#include "platform/Executor.h"
#include "samples/SampleMeshes.h"
#include "xm/XmWriter.h"

namespace {

namespace fs = std::filesystem;
using namespace meshferry;

constexpr int kFiles = 2000;

class TBenchFolder {
 public:
  TBenchFolder() {
    std::string Template = (fs::temp_directory_path() / "meshferry-batch-bench-XXXXXX").string();
    if (!::mkdtemp(Template.data())) std::abort();
    Path_ = Template;
  }
  ~TBenchFolder() { fs::remove_all(Path_); }
  const fs::path& Path() const { return Path_; }

 private:
  fs::path Path_;
};

TBenchFolder& Folder() {
  static TBenchFolder Instance;
  return Instance;
}

xmmesh WithoutTextures(const xmmesh& Textured) {
  xmmesh Plain;
  for (const XmTexturedVertex& V : Textured.TexturedVertices) Plain.PlainVertices.push_back({V.X, V.Y, V.Z, V.Attrib});
  Plain.Indices = Textured.Indices;
  Plain.Header = WrittenHeader(false, Textured.Header.VertexCount, Textured.Header.FaceCount);
  return Plain;
}

// Grid sides: nine in ten small (16 to 900 vertices), one in ten large
// (up to 40,000), as a game's props and its level geometry.
int SideOf(std::mt19937& Random, bool AllSmall) {
  if (!AllSmall && Random() % 10 == 0) return 60 + static_cast<int>(Random() % 141);
  return 4 + static_cast<int>(Random() % 27);
}

// kFiles XM files under Root, spread over three levels of folders.
void MakeDump(const fs::path& Root, bool AllSmall) {
  std::mt19937 Random(2026);
  for (int I = 0; I < kFiles; ++I) {
    const fs::path Dir = Root / ("zone" + std::to_string(I % 7)) / ("area" + std::to_string(I % 23)) /
                         ("set" + std::to_string(I % 3));
    fs::create_directories(Dir);
    const xmmesh Grid = samples::MakeTexturedGrid(SideOf(Random, AllSmall));
    WriteXmFile((Dir / ("mesh" + std::to_string(I) + ".xm")).string(), I % 2 ? Grid : WithoutTextures(Grid));
  }
}

std::uintmax_t BytesUnder(const fs::path& Root) {
  std::uintmax_t Bytes = 0;
  for (const auto& Entry : fs::recursive_directory_iterator(Root))
    if (Entry.is_regular_file()) Bytes += Entry.file_size();
  return Bytes;
}

// The wall seconds a benchmark compares, summed over its iterations, as
// counters per iteration, with the speed-up of the second over the first.
void ReportComparison(benchmark::State& State, const std::string& SlowName, double Slow, const std::string& FastName,
                      double Fast, const std::string& SpeedupName = "speedup") {
  const auto Runs = static_cast<double>(State.iterations());
  State.counters[SlowName] = Slow / Runs;
  State.counters[FastName] = Fast / Runs;
  State.counters[SpeedupName] = Slow / Fast;
}

double RunCli(std::vector<std::string> Arguments) {
  Arguments.insert(Arguments.begin(), "meshferry");
  std::vector<const char*> Argv;
  for (const std::string& Argument : Arguments) Argv.push_back(Argument.c_str());
  std::ostringstream Out, Err;
  std::istringstream In;
  TConsole Console{Out, Err, In, false, false};
  const auto Start = std::chrono::steady_clock::now();
  const int Status = RunCommandLine(static_cast<int>(Argv.size()), Argv.data(), Console);
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
  if (Status != 0) {
    std::fprintf(stderr, "meshferry failed: %s\n", Err.str().c_str());
    std::abort();
  }
  return Seconds;
}

const char* kSubcommands[] = {"xm2ase", "ase2xm"};

void FolderBatch(benchmark::State& State) {
  const int Direction = static_cast<int>(State.range(0));
  const fs::path Xm = Folder().Path() / "dump-xm", Ase = Folder().Path() / "dump-ase";
  static const bool Made = [&] {
    MakeDump(Xm, false);
    RunCli({"xm2ase", "-r", "-q", "-o", Ase.string(), Xm.string()});
    return true;
  }();
  (void)Made;
  const fs::path Source = Direction == 0 ? Xm : Ase;
  const std::string Cores = std::to_string(HardwareThreads());
  double Serial = 0, Parallel = 0;
  for (auto _ : State) {
    const std::string Out = (Folder().Path() / "out").string();
    fs::remove_all(Out);
    Serial += RunCli({kSubcommands[Direction], "-r", "-q", "-j", "1", "-o", Out, Source.string()});
    fs::remove_all(Out);
    const double Once = RunCli({kSubcommands[Direction], "-r", "-q", "-j", Cores, "-o", Out, Source.string()});
    Parallel += Once;
    State.SetIterationTime(Once);
  }
  ReportComparison(State, "serial_s", Serial, "parallel_s", Parallel);
  State.counters["cores"] = HardwareThreads();
  State.SetBytesProcessed(static_cast<std::int64_t>(BytesUnder(Source)) * State.iterations());
  State.SetLabel(std::string(kSubcommands[Direction]) + ", " + std::to_string(kFiles) + " files");
}
BENCHMARK(FolderBatch)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// The program as a user would start it once per file.
double RunProcessPerFile(const std::vector<std::string>& Files, const std::string& Out) {
  const auto Start = std::chrono::steady_clock::now();
  for (const std::string& File : Files)
    if (bench::RunProgram(MESHFERRY_PROGRAM, {MESHFERRY_PROGRAM, "xm2ase", "-q", "--overwrite", "-o", Out, File}) != 0)
      std::abort();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void SmallFilesBatch(benchmark::State& State) {
  const fs::path Small = Folder().Path() / "small-xm";
  static const bool Made = [&] {
    MakeDump(Small, true);
    return true;
  }();
  (void)Made;
  std::vector<std::string> Files;
  for (const auto& Entry : fs::recursive_directory_iterator(Small))
    if (Entry.is_regular_file()) Files.push_back(Entry.path().string());
  const std::string Out = (Folder().Path() / "small-out").string();
  double Batch = 0, Processes = 0;
  for (auto _ : State) {
    fs::remove_all(Out);
    fs::create_directories(Out);
    std::vector<std::string> Arguments{"xm2ase", "-q", "--overwrite", "-j", "1", "-o", Out};
    Arguments.insert(Arguments.end(), Files.begin(), Files.end());
    const double Once = RunCli(Arguments);
    Batch += Once;
    Processes += RunProcessPerFile(Files, Out);
    State.SetIterationTime(Once);
  }
  ReportComparison(State, "processes_s", Processes, "batch_s", Batch, "batch_speedup");
  State.SetLabel(std::to_string(Files.size()) + " small files, -j 1 against a process per file");
}
BENCHMARK(SmallFilesBatch)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

// A batch run that says nothing and replaces every file; a failure ends the
// benchmark.
class TQuietBatchHost final : public TEngineHost {
 public:
  explicit TQuietBatchHost(const std::vector<TBatchFile>& Files) : Files_(Files) {}
  std::size_t EntryCount() override { return Files_.size(); }
  TBatchEntry Entry(std::size_t Index) override { return TBatchEntry::Convert(Files_[Index]); }
  void Status(const std::string&) override {}
  std::optional<bool> StandingAnswer() const override { return true; }
  TOverwriteReply ConfirmOverwrite(const std::string&) override { return TOverwriteReply::Yes; }
  std::optional<TAfterFailure> StandingAfterFailure() const override { return TAfterFailure::Stop; }
  TAfterFailure Failed(const TBatchFile& File, const TBatchFailure& Failure) override {
    std::fprintf(stderr, "%s: %s\n", File.FileName.c_str(), Failure.Message.c_str());
    std::abort();
  }
  void Warning(const TBatchFile&, const std::string&, const std::string&) override {}

 private:
  const std::vector<TBatchFile>& Files_;
};

double RunBatchInto(const std::vector<TBatchFile>& Files, unsigned Threads, bool SharedFlushes) {
  TQuietBatchHost Host(Files);
  TExecutor Executor(Threads);
  TJobOptions Job;
  Job.Executor = &Executor;
  const TEngineOptions Options{TCommitPolicy::Ahead(SharedFlushes), std::move(Job)};
  const auto Start = std::chrono::steady_clock::now();
  RunBatchEngine(Host, Options);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void FolderFlushes(benchmark::State& State) {
  const unsigned Threads = static_cast<unsigned>(State.range(0));
  const fs::path Small = Folder().Path() / "flat-xm", Out = Folder().Path() / "flat-out";
  static const std::vector<TBatchFile> Files = [&] {
    fs::create_directories(Small);
    fs::create_directories(Out);
    std::mt19937 Random(2026);
    std::vector<TBatchFile> Made;
    for (int I = 0; I < kFiles; ++I) {
      const std::string Name = "mesh" + std::to_string(I) + ".xm";
      WriteXmFile((Small / Name).string(), samples::MakeTexturedGrid(SideOf(Random, true)));
      Made.push_back({Small.string(), Name, Out.string(), 0});
    }
    // Every measured run replaces files, as a batch run again does.
    RunBatchInto(Made, 0, true);
    return Made;
  }();
  double PerFile = 0, Shared = 0;
  for (auto _ : State) {
    PerFile += RunBatchInto(Files, Threads, false);
    const double Once = RunBatchInto(Files, Threads, true);
    Shared += Once;
    State.SetIterationTime(Once);
  }
  ReportComparison(State, "per_file_s", PerFile, "shared_s", Shared);
  State.SetLabel(std::to_string(kFiles) + " small files into one folder, " +
                 (Threads == 1 ? std::string("one job at a time") : std::to_string(HardwareThreads()) + " jobs"));
}
BENCHMARK(FolderFlushes)->Arg(0)->Arg(1)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

constexpr int kSmallFiles = 1000;

// The sample's copies in Source (named as bench/batch-runs names them) and
// the ASE files of them beside, made once.
struct TSmallFiles {
  fs::path Xm, Ase;
  std::vector<std::string> XmFiles, AseFiles;
};

const TSmallFiles& SmallFiles() {
  static const TSmallFiles Made = [] {
    TSmallFiles Files{Folder().Path() / "ripples-xm", Folder().Path() / "ripples-ase", {}, {}};
    fs::create_directories(Files.Xm);
    fs::create_directories(Files.Ase);
    const xmmesh Ripple = samples::MakeTexturedGrid(16);
    for (int I = 0; I < kSmallFiles; ++I) {
      char Name[16];
      std::snprintf(Name, sizeof Name, "mesh%04d", I);
      WriteXmFile((Files.Xm / (std::string(Name) + ".xm")).string(), Ripple);
      Files.XmFiles.push_back((Files.Xm / (std::string(Name) + ".xm")).string());
      Files.AseFiles.push_back((Files.Ase / (std::string(Name) + ".ase")).string());
    }
    std::vector<std::string> Arguments{"xm2ase", "-q", "-o", Files.Ase.string()};
    Arguments.insert(Arguments.end(), Files.XmFiles.begin(), Files.XmFiles.end());
    RunCli(Arguments);
    return Files;
  }();
  return Made;
}

std::string ContentsOf(const fs::path& File) {
  std::ifstream In(File, std::ios::binary);
  return {std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>()};
}

void WriteAll(int Fd, const std::string& Bytes) {
  for (std::size_t Done = 0; Done < Bytes.size();) {
    const ssize_t Put = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (Put <= 0) std::abort();
    Done += static_cast<std::size_t>(Put);
  }
}

// The least that replacing these files safely takes: the bytes of each
// (Outputs: name and contents) into a temporary of the folder, flushed,
// renamed over the file there, and the folder flushed, on one thread per core.
double SecondsOfFloor(const fs::path& Into, const std::vector<std::pair<std::string, std::string>>& Outputs) {
  std::atomic<std::size_t> Next{0};
  auto Writer = [&](unsigned Thread) {
    const int FolderFd = ::open(Into.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FolderFd < 0) std::abort();
    const std::string Temporary = ".floor-" + std::to_string(Thread);
    for (std::size_t Index; (Index = Next.fetch_add(1)) < Outputs.size();) {
      const int Fd = ::openat(FolderFd, Temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (Fd < 0) std::abort();
      WriteAll(Fd, Outputs[Index].second);
      if (::fdatasync(Fd) != 0 || ::close(Fd) != 0) std::abort();
      if (::renameat(FolderFd, Temporary.c_str(), FolderFd, Outputs[Index].first.c_str()) != 0) std::abort();
      ::fsync(FolderFd);
    }
    ::close(FolderFd);
  };
  const auto Start = std::chrono::steady_clock::now();
  std::vector<std::thread> Threads;
  for (unsigned Thread = 0; Thread < HardwareThreads(); ++Thread) Threads.emplace_back(Writer, Thread);
  for (std::thread& Thread : Threads) Thread.join();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void SmallFilesFloor(benchmark::State& State) {
  const int Direction = static_cast<int>(State.range(0));
  const TSmallFiles& Files = SmallFiles();
  const fs::path Out = Folder().Path() / "ripples-out";
  fs::create_directories(Out);
  std::vector<std::string> Command{MESHFERRY_PROGRAM, kSubcommands[Direction], "-q", "--overwrite", "-o", Out.string()};
  const std::vector<std::string>& Sources = Direction == 0 ? Files.XmFiles : Files.AseFiles;
  Command.insert(Command.end(), Sources.begin(), Sources.end());
  std::vector<std::string> Serial = Command;
  Serial.insert(Serial.begin() + 2, {"-j", "1"});
  // Every measured run replaces the files of the one before.
  bench::SecondsOfRun(MESHFERRY_PROGRAM, Command);
  std::vector<std::pair<std::string, std::string>> Outputs;
  for (const auto& Entry : fs::directory_iterator(Out))
    Outputs.emplace_back(Entry.path().filename().string(), ContentsOf(Entry.path()));
  double Default = 0, OneJob = 0, Floor = 0;
  for (auto _ : State) {
    const double Once = bench::SecondsOfRun(MESHFERRY_PROGRAM, Command);
    Default += Once;
    OneJob += bench::SecondsOfRun(MESHFERRY_PROGRAM, Serial);
    Floor += SecondsOfFloor(Out, Outputs);
    State.SetIterationTime(Once);
  }
  const auto Runs = static_cast<double>(State.iterations());
  State.counters["default_s"] = Default / Runs;
  State.counters["serial_s"] = OneJob / Runs;
  State.counters["floor_s"] = Floor / Runs;
  State.counters["speedup"] = OneJob / Default;
  State.counters["over_floor"] = Default / Floor;
  State.SetLabel(std::string(kSubcommands[Direction]) + ", " + std::to_string(kSmallFiles) + " small files into " +
                 Out.string());
}
BENCHMARK(SmallFilesFloor)->Arg(0)->Arg(1)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
