// Number printing and reading on coordinate-like values, against the C
// library calls they replace.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "numbers/NumberFormat.h"
#include "numbers/NumberParse.h"

namespace {

// Mesh positions of a few hundred units and texture coordinates in [0, 1],
// as an XM mesh holds them.
std::vector<float> Coordinates() {
  std::mt19937 Random(42);
  std::uniform_real_distribution<float> Position(-500.0f, 500.0f);
  std::uniform_real_distribution<float> Texture(0.0f, 1.0f);
  std::vector<float> Values(4096);
  for (std::size_t I = 0; I < Values.size(); ++I) Values[I] = I % 5 < 3 ? Position(Random) : Texture(Random);
  return Values;
}

// The texts an ASE file carries: our own 15-digit output, or the four
// decimals of 3ds Max's exporter.
std::vector<std::string> CoordinateTexts(bool FourDecimals) {
  std::vector<std::string> Texts;
  for (float Value : Coordinates()) {
    if (FourDecimals) {
      char Text[64];
      std::snprintf(Text, sizeof Text, "%.4f", static_cast<double>(Value));
      Texts.emplace_back(Text);
    } else {
      Texts.push_back(meshferry::PrintFloat(Value));
    }
  }
  return Texts;
}

void CountItems(benchmark::State& State, std::size_t PerIteration, std::size_t Bytes) {
  State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * PerIteration));
  State.SetBytesProcessed(static_cast<std::int64_t>(State.iterations() * Bytes));
}

std::size_t PrintedLength(const std::vector<float>& Values) {
  std::size_t Length = 0;
  for (float Value : Values) Length += meshferry::PrintFloat(Value).size();
  return Length;
}

void BM_AppendFloat(benchmark::State& State) {
  const std::vector<float> Values = Coordinates();
  char Text[meshferry::kMaxNumberText];
  for (auto _ : State) {
    for (float Value : Values) benchmark::DoNotOptimize(meshferry::AppendFloat(Text, Value));
  }
  CountItems(State, Values.size(), PrintedLength(Values));
}
BENCHMARK(BM_AppendFloat);

void BM_SnprintfG15(benchmark::State& State) {
  const std::vector<float> Values = Coordinates();
  char Text[64];
  for (auto _ : State) {
    for (float Value : Values) {
      benchmark::DoNotOptimize(std::snprintf(Text, sizeof Text, "%.15g", static_cast<double>(Value)));
    }
  }
  CountItems(State, Values.size(), PrintedLength(Values));
}
BENCHMARK(BM_SnprintfG15);

void BM_AppendInteger(benchmark::State& State) {
  char Text[meshferry::kMaxNumberText];
  for (auto _ : State) {
    for (std::int64_t Value = 0; Value < 100000; Value += 7) {
      benchmark::DoNotOptimize(meshferry::AppendInteger(Text, Value));
    }
  }
  State.SetItemsProcessed(static_cast<std::int64_t>(State.iterations() * (100000 / 7 + 1)));
}
BENCHMARK(BM_AppendInteger);

std::size_t TotalLength(const std::vector<std::string>& Texts) {
  std::size_t Length = 0;
  for (const std::string& Text : Texts) Length += Text.size();
  return Length;
}

// Arg(0): 15-digit texts as we print them; Arg(1): four decimals.
void BM_ParseFloat(benchmark::State& State) {
  const std::vector<std::string> Texts = CoordinateTexts(State.range(0) == 1);
  for (auto _ : State) {
    for (const std::string& Text : Texts) benchmark::DoNotOptimize(meshferry::ParseFloat(Text, '.'));
  }
  CountItems(State, Texts.size(), TotalLength(Texts));
}
BENCHMARK(BM_ParseFloat)->Arg(0)->Arg(1);

// The fast form a mesh's floats take once the file's separator is fixed,
// against the slow form it must match (ParseFloat, then the float store).
void BM_ReadPlainDecimalSingle(benchmark::State& State) {
  const std::vector<std::string> Texts = CoordinateTexts(State.range(0) == 1);
  float Value;
  for (auto _ : State) {
    for (const std::string& Text : Texts) {
      benchmark::DoNotOptimize(meshferry::ReadPlainDecimalSingle(Text, '.', Value));
      benchmark::DoNotOptimize(Value);
    }
  }
  CountItems(State, Texts.size(), TotalLength(Texts));
}
BENCHMARK(BM_ReadPlainDecimalSingle)->Arg(0)->Arg(1);

// The texts one after the other with a blank after each, as tokens of a
// file's text, and the bytes after the last that the eight-byte form may read.
struct TTokenTexts {
  std::string Text;
  std::vector<std::string_view> Tokens;
};
TTokenTexts AsTokens(const std::vector<std::string>& Texts) {
  TTokenTexts Result;
  for (const std::string& Text : Texts) Result.Text += Text + " ";
  Result.Text += "\r\n}}}}}}";
  std::size_t At = 0;
  for (const std::string& Text : Texts) {
    Result.Tokens.emplace_back(Result.Text.data() + At, Text.size());
    At += Text.size() + 1;
  }
  return Result;
}

// The byte-wise fast form against the eight-byte form, over the same tokens.
template <bool (*Read)(std::string_view, char, float&)>
void BM_ReadPlainDecimalToken(benchmark::State& State) {
  const std::vector<std::string> Texts = CoordinateTexts(State.range(0) == 1);
  const TTokenTexts Tokens = AsTokens(Texts);
  float Value;
  for (auto _ : State) {
    for (std::string_view Token : Tokens.Tokens) {
      benchmark::DoNotOptimize(Read(Token, '.', Value));
      benchmark::DoNotOptimize(Value);
    }
  }
  CountItems(State, Texts.size(), TotalLength(Texts));
}
BENCHMARK_TEMPLATE(BM_ReadPlainDecimalToken, meshferry::ReadPlainDecimalSingle)->Arg(0)->Arg(1);
BENCHMARK_TEMPLATE(BM_ReadPlainDecimalToken, meshferry::ReadPlainDecimalSingleWithSlack)->Arg(0)->Arg(1);

void BM_ParseFloatStoreSingle(benchmark::State& State) {
  const std::vector<std::string> Texts = CoordinateTexts(State.range(0) == 1);
  for (auto _ : State) {
    for (const std::string& Text : Texts)
      benchmark::DoNotOptimize(meshferry::StoreSingle(meshferry::ParseFloat(Text, '.')));
  }
  CountItems(State, Texts.size(), TotalLength(Texts));
}
BENCHMARK(BM_ParseFloatStoreSingle)->Arg(0)->Arg(1);

// The indices and corners of a mesh's lines: up to seven digits.
void BM_ParseInteger(benchmark::State& State) {
  std::vector<std::string> Texts;
  std::mt19937 Random(3);
  for (int I = 0; I < 4096; ++I) Texts.push_back(std::to_string(Random() % (I % 2 ? 65536 : 2000000)));
  for (auto _ : State) {
    for (const std::string& Text : Texts) benchmark::DoNotOptimize(meshferry::ParseInteger(Text));
  }
  CountItems(State, Texts.size(), TotalLength(Texts));
}
BENCHMARK(BM_ParseInteger);

void BM_Strtold(benchmark::State& State) {
  const std::vector<std::string> Texts = CoordinateTexts(State.range(0) == 1);
  for (auto _ : State) {
    for (const std::string& Text : Texts) benchmark::DoNotOptimize(std::strtold(Text.c_str(), nullptr));
  }
  CountItems(State, Texts.size(), TotalLength(Texts));
}
BENCHMARK(BM_Strtold)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
