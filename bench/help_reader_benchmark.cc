// How long opening a help file of 32767 records and reading one block takes.
#include <benchmark/benchmark.h>

#include <string>

#include "helpreader/help_reader.h"
#include "tests/support/help_file_model.h"
#include "tests/support/temp_files.h"

namespace quendral {
namespace {

constexpr int kBlocks = 32767;
constexpr int kLinesPerBlock = 3;

// A help file of kBlocks blocks in a folder of its own, removed afterwards.
// Its starts run past 32767, so the tool refuses to build it; the tests'
// model writes it all the same, and the reader takes such numbers.
class LargeHelpFile {
 public:
  LargeHelpFile() {
    std::string source;
    for (int block = 0; block < kBlocks; ++block) {
      source += "~topic" + std::to_string(block) + "\r\n";
      for (int line = 0; line < kLinesPerBlock; ++line) {
        source += "Line " + std::to_string(line) + " of topic " + std::to_string(block) +
                  ", as a help screen shows it.\r\n";
      }
    }
    testing::write_file(path(), testing::model_help_file(source).help_file());
  }

  std::string path() const { return folder_ / "large.hlp"; }

 private:
  testing::TempDir folder_;
};

void BM_OpenHelpIndex(benchmark::State& state) {
  LargeHelpFile file;
  for (auto _ : state) {
    Result<HelpIndex> index = open_help_index(file.path());
    if (!index.ok()) state.SkipWithError(index.error().message.c_str());
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_OpenHelpIndex)->Unit(benchmark::kMillisecond);

// Finding a block by name and reading its lines in an open help file; the
// argument is the block's place in the index.
void BM_FindAndReadBlock(benchmark::State& state) {
  LargeHelpFile file;
  Result<HelpIndex> index = open_help_index(file.path());
  if (!index.ok()) {
    state.SkipWithError(index.error().message.c_str());
    return;
  }
  std::string name = "topic" + std::to_string(state.range(0));
  for (auto _ : state) {
    const HelpRecord* record = find_record(index.value(), name);
    Result<std::vector<std::string>> lines = read_block(index.value(), *record);
    if (!lines.ok()) state.SkipWithError(lines.error().message.c_str());
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_FindAndReadBlock)
    ->Arg(0)
    ->Arg(kBlocks / 2)
    ->Arg(kBlocks - 1)
    ->Unit(benchmark::kMicrosecond);

// What a viewer does for one lookup: open, find, read.
void BM_OpenFindAndRead(benchmark::State& state) {
  LargeHelpFile file;
  std::string name = "topic" + std::to_string(kBlocks - 1);
  for (auto _ : state) {
    Result<HelpIndex> index = open_help_index(file.path());
    if (!index.ok()) {
      state.SkipWithError(index.error().message.c_str());
      break;
    }
    Result<std::vector<std::string>> lines =
        read_block(index.value(), *find_record(index.value(), name));
    benchmark::DoNotOptimize(lines);
  }
}
BENCHMARK(BM_OpenFindAndRead)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendral

BENCHMARK_MAIN();
