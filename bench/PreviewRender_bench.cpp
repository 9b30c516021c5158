// The preview's rasteriser on a mesh of a million triangles: a picture must
// take a small fraction of a second for turning it to stay smooth. Each
// picture at the size of a large preview, at scale 1 and 2, shaded and
// with the hidden-line wire frame, on the threads the view chooses and on
// one; and the time to take the mesh in.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>

#include "app/MeshView.h"

namespace meshferry {
namespace {

// A sphere of Bands x 2 Bands quads, its vertices shared: 4 Bands^2 triangles.
TShownMesh Sphere(int Bands) {
  TShownMesh Mesh;
  const int Around = 2 * Bands;
  for (int La = 0; La <= Bands; ++La)
    for (int Lo = 0; Lo <= Around; ++Lo) {
      const double Up = M_PI * La / Bands, Round = 2 * M_PI * Lo / Around;
      Mesh.Positions.push_back({float(std::sin(Up) * std::cos(Round)), float(std::cos(Up)),
                                float(std::sin(Up) * std::sin(Round))});
    }
  const auto At = [Around](int La, int Lo) { return std::uint32_t(La * (Around + 1) + Lo); };
  for (int La = 0; La < Bands; ++La)
    for (int Lo = 0; Lo < Around; ++Lo) {
      Mesh.Triangles.push_back({At(La, Lo), At(La + 1, Lo), At(La + 1, Lo + 1)});
      Mesh.Triangles.push_back({At(La, Lo), At(La + 1, Lo + 1), At(La, Lo + 1)});
    }
  return Mesh;
}

const TShownMesh& MillionTriangles() {
  static const TShownMesh Mesh = Sphere(500);
  return Mesh;
}

void BM_PreviewPicture(benchmark::State& State) {
  const double Ratio = double(State.range(0));
  TMeshView View;
  View.SetMesh(MillionTriangles());
  View.SetWire(State.range(1) != 0);
  View.SetDrawingThreads(unsigned(State.range(2)));
  const QSize Size(int(700 * Ratio), int(560 * Ratio));
  for (auto _ : State) {
    View.Turn(QPoint(3, 0));
    benchmark::DoNotOptimize(View.Render(Size, Ratio));
  }
  State.counters["triangles"] = double(View.TriangleCount());
}
// Threads 0: as many as the view chooses; 1: one thread, for comparison.
BENCHMARK(BM_PreviewPicture)
    ->ArgsProduct({{1, 2}, {0, 1}, {0, 1}})
    ->ArgNames({"scale", "wire", "threads"})
    ->Unit(benchmark::kMillisecond);

void BM_PreviewTakesTheMesh(benchmark::State& State) {
  TMeshView View;
  for (auto _ : State) View.SetMesh(MillionTriangles());
}
BENCHMARK(BM_PreviewTakesTheMesh)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace meshferry

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication Application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
