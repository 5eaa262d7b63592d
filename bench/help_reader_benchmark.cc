// How long a lookup in the largest legal help file takes: opening it, finding
// a block and printing it, or finding no block and naming the close ones.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/exit_status.h"
#include "cli/output.h"
#include "helpfile/format.h"
#include "helpreader/help_reader.h"
#include "viewer/view.h"

namespace quendral {
namespace {

// The most records a help file can have: with every block empty the last
// label line is line 2k and its block starts at 2k + 1 <= 32767.
constexpr int kRecords = (kLineNumberMax - 1) / 2;
// The last block as long as a block can be, each line as long as a piece
// without its line end.
constexpr int kLastBlockLines = kLineNumberMax;
constexpr int kNameLength = kPieceMax - 2;  // a label line of one piece

// Names as long as a label line of one piece allows, alike in their first
// bytes and different after, so that no two are close.
std::string name_of(int record) {
  std::string name = std::to_string(record);
  unsigned state = 2654435761u * static_cast<unsigned>(record + 1);
  while (name.size() < kNameLength) {
    state = state * 1103515245u + 12345u;
    name += static_cast<char>('a' + (state >> 16) % 26);
  }
  return name;
}

// The help file written byte for byte as the tool writes it, in a folder of
// its own that goes with it.
class LargestHelpFile {
 public:
  LargestHelpFile() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quendral-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder_ = pattern;
    std::ofstream help(path(), std::ios::binary);
    std::vector<char> line(kRecordNameMax + kRecordTailMax);
    for (int record = 0; record < kRecords; ++record) {
      std::string name = name_of(record);
      IndexRecord fields{name, block_start(record + 1, kRecords),
                         record + 1 == kRecords ? kLastBlockLines : 0};
      char* end = format_record(fields, line.data());
      help.write(line.data(), end - line.data() - 1) << "\r\n";
    }
    for (int record = 0; record < kRecords; ++record)
      help << '~' << name_of(record) << "\r\n";
    for (int i = 0; i < kLastBlockLines; ++i) {
      std::string text = "Line " + std::to_string(i) + " of the longest block ";
      help << text << std::string(kPieceMax - 1 - text.size(), '.') << "\r\n";
    }
    if (!help) std::abort();
  }
  LargestHelpFile(const LargestHelpFile&) = delete;
  LargestHelpFile& operator=(const LargestHelpFile&) = delete;
  ~LargestHelpFile() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  std::string path() const { return folder_ + "/largest.hlp"; }

 private:
  std::string folder_;
};

void BM_OpenHelpIndex(benchmark::State& state) {
  LargestHelpFile file;
  for (auto _ : state) {
    Result<HelpIndex> index = open_help_index(file.path());
    if (!index.ok()) state.SkipWithError(index.error().message.c_str());
    benchmark::DoNotOptimize(index);
  }
}
BENCHMARK(BM_OpenHelpIndex)->Unit(benchmark::kMillisecond);

// One whole `quendral-view FILE NAME` but for the process: open, look up,
// then the block's lines or the message with the close names.
void lookup(benchmark::State& state, const std::string& name, int status) {
  LargestHelpFile file;
  for (auto _ : state) {
    // Taken away as the program's standard output takes it, a chunk at a
    // time, but not written.
    Output out(
        [](std::string_view bytes) {
          benchmark::DoNotOptimize(bytes.data());
          return Status();
        },
        kOutputGather, false);
    Output err;
    if (run_view({file.path(), name}, out, err) != status) {
      state.SkipWithError(("unexpected outcome: " + err.text()).c_str());
      break;
    }
    benchmark::DoNotOptimize(out);
  }
}

std::string one_edit_from(std::string name) {
  name.back() = name.back() == 'z' ? 'y' : 'z';
  return name;
}

BENCHMARK_CAPTURE(lookup, hit_first, name_of(0), kExitSuccess)
    ->Unit(benchmark::kMillisecond);
// The last block: 32767 lines, 2.6 MB of text.
BENCHMARK_CAPTURE(lookup, hit_longest, name_of(kRecords - 1), kExitSuccess)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookup, miss_far, std::string("zzzz"), kExitFailure)
    ->Unit(benchmark::kMillisecond);
// A name as long as any, one edit from the last: every name is measured.
BENCHMARK_CAPTURE(lookup, miss_near, one_edit_from(name_of(kRecords - 1)), kExitFailure)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(lookup, miss_prefix, std::string("1638"), kExitFailure)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quendral

BENCHMARK_MAIN();
