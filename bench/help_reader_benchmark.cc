// How long opening a help file of 32767 records and reading one block takes.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "helpfile/build_passes.h"
#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpreader/help_reader.h"
#include "helpsource/help_source.h"

namespace quendral {
namespace {

constexpr int kBlocks = 32767;
constexpr int kLinesPerBlock = 3;

// A help file of kBlocks blocks in a folder of its own, removed afterwards.
// The passes test no limit, so starts run past 32767; the reader takes them.
class LargeHelpFile {
 public:
  LargeHelpFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quendral-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    std::string source_path = folder_ + "/large.txt";
    {
      std::ofstream source(source_path, std::ios::binary);
      for (int block = 0; block < kBlocks; ++block) {
        source << "~topic" << block << "\r\n";
        for (int line = 0; line < kLinesPerBlock; ++line) {
          source << "Line " << line << " of topic " << block
                 << ", as a help screen shows it.\r\n";
        }
      }
    }
    std::optional<HelpSource> input = HelpSource::open(source_path);
    std::optional<HelpFile> help = open_help_file(path(), std::nullopt);
    if (!input || !help) std::abort();
    struct Silent final : BuildProgress {
    } silent;
    build_help_file(*input, *help, silent);
    close_help_file(*help);
  }
  LargeHelpFile(const LargeHelpFile&) = delete;
  LargeHelpFile& operator=(const LargeHelpFile&) = delete;
  ~LargeHelpFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string path() const { return folder_ + "/large.hlp"; }

 private:
  std::string folder_;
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
