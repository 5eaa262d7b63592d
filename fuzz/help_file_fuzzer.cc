// Builds a help file from arbitrary bytes and compares it with a plain model
// of the format, written here without the reader's block handling. The first
// four input bytes choose the block size and the hold size; the rest is the
// help source.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpfile/build_passes.h"
#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "helpsource/limits.h"
#include "platform/file.h"

namespace quendral {
namespace {

// Sizes are drawn from a range that reaches past the defaults.
constexpr std::size_t kSizeRange = 2 * kDefaultBlockSize;
constexpr std::size_t kSizeBytes = 4;

void require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "help file fuzzer: %s\n", what);
  std::abort();
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The help source as pieces, byte by byte: text ends at the first Ctrl-Z, a
// CR directly before a LF is dropped, and a piece ends after a LF or when full.
std::vector<std::string> model_pieces(std::string_view source) {
  std::vector<std::string> pieces;
  std::string piece;
  for (std::size_t i = 0; i < source.size(); ++i) {
    char c = source[i];
    if (c == kCtrlZ) break;
    if (c == kCarriageReturn && i + 1 < source.size() && source[i + 1] == kLineFeed) {
      continue;
    }
    piece += c;
    if (c == kLineFeed || piece.size() == kPieceMax) {
      pieces.push_back(piece);
      piece.clear();
    }
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

std::string text_of(const std::string& piece) {
  return piece.substr(0, piece.find('\0'));
}

struct ModelHelpFile {
  std::int64_t labels = 0;
  // Every start and count within a help file's line numbers.
  bool fits = true;
  std::string index;
  std::string body;
};

std::string model_record(const std::string& name, std::int64_t start,
                         std::int64_t count) {
  // Room for the longest name, the two numbers and the fixed characters.
  char line[kLineBufferSize + 64];
  int length =
      std::snprintf(line, sizeof line, "+ %-25s  %5lld  %5lld\r\n", name.c_str(),
                    static_cast<long long>(start), static_cast<long long>(count));
  return std::string(line, static_cast<std::size_t>(length));
}

void add_record(ModelHelpFile& model, const std::string& name, std::int64_t start,
                std::int64_t count) {
  model.index += model_record(name, start, count);
  model.fits = model.fits && start <= 32767 && count <= 32767;
}

ModelHelpFile model_help_file(const std::vector<std::string>& pieces) {
  ModelHelpFile model;
  for (const std::string& piece : pieces) {
    if (piece[0] == kTilde) ++model.labels;
  }
  std::optional<std::string> name;
  std::int64_t start = 0;
  std::int64_t count = 0;
  std::int64_t position = 0;
  for (const std::string& piece : pieces) {
    ++position;
    std::string text = text_of(piece);
    for (char c : text) {
      if (c == kLineFeed) model.body += kCarriageReturn;
      model.body += c;
    }
    if (piece[0] != kTilde) {
      ++count;
      continue;
    }
    if (name) add_record(model, *name, start, count);
    std::size_t first = 1;
    while (first < text.size() && is_blank(text[first])) ++first;
    std::size_t last = first;
    while (last < text.size() && !is_blank(text[last])) ++last;
    name = text.substr(first, last - first);
    start = position + model.labels + 1;
    count = 0;
  }
  if (name) add_record(model, *name, start, count);
  return model;
}

FileHandle memory_file(std::string_view bytes) {
  FileHandle file(::memfd_create("quendral-fuzz", MFD_CLOEXEC));
  require(file.is_open(), "memfd_create failed");
  require(write_all(file, bytes.data(), bytes.size()), "cannot fill memory file");
  require(seek_to_start(file), "cannot rewind memory file");
  return file;
}

std::string contents_of(const FileHandle& file) {
  require(seek_to_start(file), "cannot rewind help file");
  std::string bytes;
  char chunk[4096];
  for (;;) {
    long got = read_some(file, chunk, sizeof chunk);
    require(got >= 0, "cannot read help file back");
    if (got == 0) return bytes;
    bytes.append(chunk, static_cast<std::size_t>(got));
  }
}

// Every piece as the model has it, and a line buffer left alone at the end.
void check_pieces(HelpSource& source, const std::vector<std::string>& pieces) {
  source.rewind();
  LineBuffer line;
  for (const std::string& piece : pieces) {
    line.fill('\x55');
    require(source.read_piece(line), "reader ends early");
    require(std::string_view(line.data(), piece.size()) == piece, "piece differs");
    require(line[piece.size()] == '\0', "piece lacks its NUL");
  }
  line.fill('\x55');
  LineBuffer untouched = line;
  require(!source.read_piece(line), "reader yields more pieces than the model");
  require(line == untouched, "line buffer changed by a read that yields nothing");
  require(source.at_end() && !source.read_failed(), "end of input not reached");
}

struct Build {
  std::int64_t labels = 0;
  bool fits = true;
  std::string help;
};

Build build(std::string_view source_bytes, std::size_t block_size, std::size_t hold_size,
            const std::vector<std::string>& pieces) {
  HelpSource source = HelpSource::over(memory_file(source_bytes), block_size);
  Build result;
  Census census = count_labels(source);
  result.labels = census.labels;
  result.fits = census.fits;
  require(source.at_end() && !source.read_failed(), "census did not reach the end");
  if (!census.fits) return result;

  FileHandle holder(::memfd_create("quendral-fuzz-help", MFD_CLOEXEC));
  require(holder.is_open(), "memfd_create failed");
  std::string name = "/proc/self/fd/" + std::to_string(holder.fd());
  std::optional<HelpFile> help = open_help_file(name, source.identity(), hold_size);
  require(help.has_value(), "cannot open the help file");

  write_index(census, *help);
  source.rewind();
  require(write_body(source, census, *help) == BuildOutcome::written, "body pass failed");
  check_pieces(source, pieces);
  source.close();
  require(close_help_file(*help), "help file not written");
  result.help = contents_of(holder);
  return result;
}

std::size_t draw_size(const std::uint8_t* bytes) {
  return (static_cast<std::size_t>(bytes[0]) << 8 | bytes[1]) % kSizeRange;
}

void check_one_input(const std::uint8_t* data, std::size_t size) {
  std::uint8_t sizes[kSizeBytes] = {};
  std::size_t taken = size < kSizeBytes ? size : kSizeBytes;
  for (std::size_t i = 0; i < taken; ++i) sizes[i] = data[i];
  // A block size of 0 would read nothing at all.
  std::size_t block_size = 1 + draw_size(sizes);
  // A hold size of 0 takes the byte-at-a-time path.
  std::size_t hold_size = draw_size(sizes + 2);
  std::string_view source(reinterpret_cast<const char*>(data) + taken, size - taken);

  std::vector<std::string> pieces = model_pieces(source);
  ModelHelpFile model = model_help_file(pieces);
  Build drawn = build(source, block_size, hold_size, pieces);
  require(drawn.labels == model.labels, "census count differs from the label lines");
  require(drawn.fits == model.fits, "census and model disagree on the line-number limit");
  if (!drawn.fits) return;

  std::string_view help = drawn.help;
  require(help.size() >= model.body.size() &&
              help.substr(help.size() - model.body.size()) == model.body,
          "body is not the source text with CR LF line ends");
  std::string_view index = help.substr(0, help.size() - model.body.size());
  std::int64_t records = 0;
  for (std::size_t at = 0; at < index.size(); at = index.find('\n', at) + 1) {
    require(index.substr(at, 2) == "+ " && index.find('\n', at) != index.npos,
            "index holds something other than records");
    ++records;
  }
  require(records == drawn.labels, "record count differs from the census count");
  require(index == model.index, "index records differ from the model");

  require(build(source, 1, hold_size, pieces).help == drawn.help,
          "block size 1 gives another help file");
  require(build(source, kDefaultBlockSize, kDefaultHoldSize, pieces).help == drawn.help,
          "default sizes give another help file");
}

}  // namespace
}  // namespace quendral

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quendral::check_one_input(data, size);
  return 0;
}
