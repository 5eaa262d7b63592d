// The hot loops alone, in MiB/s: the piece reader over a file in the page
// cache, the body writer into the null device, and the passes built on them.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "tests/support/quiet_build.h"
#include "tests/support/source_text.h"

namespace quendral::bench {
namespace {

constexpr std::uint64_t kSourceSize = 64u << 20;
constexpr auto kSourceBytes = static_cast<std::int64_t>(kSourceSize);

// A plain source of kSourceSize bytes in the temporary folder, made once and
// removed at exit.
const std::string& source_path() {
  static const std::string path = [] {
    std::string name = "/tmp/quendral-micro-XXXXXX";
    int fd = ::mkstemp(name.data());
    if (fd < 0) std::abort();
    testing::generate_source(testing::SourceKind::plain, kSourceSize,
                             [&](const std::string& chunk) {
                               if (::write(fd, chunk.data(), chunk.size()) !=
                                   static_cast<ssize_t>(chunk.size())) {
                                 std::abort();
                               }
                             });
    ::close(fd);
    std::atexit([] { std::remove(source_path().c_str()); });
    return name;
  }();
  return path;
}

HelpSource open_source(std::size_t block_size) {
  std::optional<HelpSource> source = HelpSource::open(source_path(), block_size);
  if (!source) std::abort();
  return std::move(*source);
}

HelpFile open_null(std::size_t hold_size) {
  std::optional<HelpFile> help = open_help_file("/dev/null", std::nullopt, hold_size);
  if (!help) std::abort();
  return std::move(*help);
}

// The floor for every pass: the file's bytes copied out of the page cache,
// nothing done with them.
void BM_ReadFile(benchmark::State& state) {
  FileHandle file = std::move(open_for_reading(source_path()).value());
  std::vector<char> block(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    (void)_;
    seek_to_start(file);
    while (read_some(file, block.data(), block.size()) > 0) benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kSourceBytes);
}

void BM_ReadPiece(benchmark::State& state) {
  HelpSource source = open_source(static_cast<std::size_t>(state.range(0)));
  LineBuffer line;
  for (auto _ : state) {
    (void)_;
    source.rewind();
    while (source.read_piece(line)) benchmark::DoNotOptimize(line);
  }
  state.SetBytesProcessed(state.iterations() * kSourceBytes);
}

void BM_CountLabels(benchmark::State& state) {
  HelpSource source = open_source(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    (void)_;
    source.rewind();
    benchmark::DoNotOptimize(count_labels(source));
  }
  state.SetBytesProcessed(state.iterations() * kSourceBytes);
}

// The body writer without the reader: the source's pieces are gathered in
// memory first.
void BM_WritePiece(benchmark::State& state) {
  HelpSource source = open_source(kDefaultBlockSize);
  std::vector<std::string> pieces;
  std::uint64_t bytes = 0;
  LineBuffer line;
  while (source.read_piece(line) && bytes < (16u << 20)) {
    pieces.emplace_back(piece_text(line));
    bytes += pieces.back().size();
  }
  for (auto _ : state) {
    (void)_;
    HelpFile help = open_null(static_cast<std::size_t>(state.range(0)));
    for (const std::string& piece : pieces) write_piece(help, piece);
    close_help_file(help);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// A whole build into the null device: the census, then the body.
void BM_WriteBody(benchmark::State& state) {
  HelpSource source = open_source(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    (void)_;
    testing::build_quietly(source, "/dev/null", static_cast<std::size_t>(state.range(0)));
  }
  state.SetBytesProcessed(state.iterations() * kSourceBytes);
}

void block_sizes(benchmark::internal::Benchmark* bench) {
  for (long size : {512L, 4096L, 16384L, 65536L, 262144L, 1048576L}) bench->Arg(size);
}

BENCHMARK(BM_ReadFile)->Apply(block_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPiece)->Apply(block_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountLabels)->Apply(block_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WritePiece)->Apply(block_sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteBody)->Apply(block_sizes)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendral::bench

BENCHMARK_MAIN();
