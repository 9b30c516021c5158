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
//
//   build-bench/bench/bench_batch [--benchmark_repetitions=3]
//
// The files live under TMPDIR and are removed at the end.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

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

}  // namespace

BENCHMARK_MAIN();
