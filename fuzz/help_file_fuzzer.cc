// Builds a help file from arbitrary bytes and compares it with the tests'
// model of the format, which shares nothing with the tool's code. The first
// six input bytes choose the block size and the hold size; the rest is the
// help source.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpfile/build_passes.h"
#include "helpfile/help_file.h"
#include "helpsource/byte_source.h"
#include "helpsource/help_source.h"
#include "helpsource/limits.h"
#include "tests/support/help_file_model.h"
#include "tests/support/quiet_build.h"
#include "tests/support/temp_files.h"

namespace quendral {
namespace {

using testing::HelpFileModel;
using testing::ModelPiece;

// Sizes are drawn from 1 to 128 KiB, past the defaults, from three bytes each.
constexpr std::size_t kSizeRange = 2 * kDefaultBlockSize;
constexpr std::size_t kBytesPerSize = 3;
constexpr std::size_t kSizeBytes = 2 * kBytesPerSize;
static_assert(kSizeRange <= std::size_t{1} << (8 * kBytesPerSize));

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "help file fuzzer: %s\n", what);
  std::abort();
}

// Every piece as the model has it, and a line buffer left alone at the end.
void check_pieces(HelpSource& source, const std::vector<ModelPiece>& pieces) {
  source.rewind();
  LineBuffer line;
  for (const ModelPiece& piece : pieces) {
    line.fill('\x55');
    require(source.read_piece(line), "reader ends early");
    require(std::string_view(line.data(), piece.bytes.size()) == piece.bytes,
            "piece differs");
    require(line[piece.bytes.size()] == '\0', "piece lacks its NUL");
    require(source.at_end() == piece.ends_input, "end of input known at another piece");
  }
  line.fill('\x55');
  LineBuffer untouched = line;
  require(!source.read_piece(line), "reader yields more pieces than the model");
  require(line == untouched, "line buffer changed by a read that yields nothing");
  require(source.at_end() && !source.read_failed(), "end of input not reached");
}

// From bytes in memory, or from a file, where the body may be the system's
// copy; the help file is a file in memory either way.
testing::QuietBuild build(std::string_view source_bytes, testing::BuildSizes sizes,
                          bool from_file, const HelpFileModel& model) {
  std::optional<testing::MemoryFile> file;
  if (from_file) file.emplace(source_bytes);
  HelpSource source =
      file ? HelpSource::over(std::move(open_for_reading(file->path()).value()),
                              sizes.block)
           : HelpSource::over(MemoryBytes{std::string(source_bytes)}, sizes.block);
  testing::MemoryFile help;
  testing::QuietBuild built = testing::build_quietly(source, help.path(), sizes.hold);
  require(built.outcome != BuildOutcome::source_unreadable, "the source read as failed");
  require(built.labels == model.labels(), "census count differs from the label lines");
  require((built.outcome == BuildOutcome::written) == model.fits,
          "census and model disagree on the line-number limit");
  require(built.closed, "help file not written");
  check_pieces(source, model.pieces);
  return built;
}

std::size_t draw_size(const std::uint8_t* bytes) {
  std::size_t value = 0;
  for (std::size_t i = 0; i < kBytesPerSize; ++i) value = value << 8 | bytes[i];
  return value % kSizeRange;
}

void check_one_input(const std::uint8_t* data, std::size_t size) {
  std::uint8_t sizes[kSizeBytes] = {};
  std::size_t taken = size < kSizeBytes ? size : kSizeBytes;
  for (std::size_t i = 0; i < taken; ++i) sizes[i] = data[i];
  // A block size of 0 would read nothing at all; a hold size of 0 takes the
  // byte-at-a-time path.
  testing::BuildSizes drawn{1 + draw_size(sizes), draw_size(sizes + kBytesPerSize)};
  std::string_view source(reinterpret_cast<const char*>(data) + taken, size - taken);

  HelpFileModel model = testing::model_help_file(source);
  testing::QuietBuild built = build(source, drawn, false, model);
  if (!model.fits) return;
  require(built.help == model.help_file(), "help file differs from the model");
  require(build(source, {1, drawn.hold}, false, model).help == built.help,
          "block size 1 gives another help file");
  require(build(source, {}, true, model).help == built.help,
          "default sizes from a file give another help file");
}

}  // namespace
}  // namespace quendral

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quendral::check_one_input(data, size);
  return 0;
}
