// The reader and the passes against a model that reads the whole source at
// once, over random sources rich in CR, LF, NUL, tildes and long lines, at
// block and holding area sizes from one byte up: the in-block fast path and
// the byte-wise path for pieces that straddle blocks must agree everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "helpfile/build_passes.h"
#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "helpsource/label.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

constexpr std::size_t kBlockSizes[] = {1, 2, 3, 79, 80, 81, 97, 512, 4096, 65536};

struct ModelPiece {
  std::string bytes;
  bool ends_input;  // cut short by the end of the text: at_end() is already true
};

// The pieces of `source` read as MS-DOS text, all at once.
std::vector<ModelPiece> model_pieces(const std::string& source) {
  std::string text;
  for (std::size_t i = 0; i < source.size() && source[i] != kCtrlZ; ++i) {
    bool pair = source[i] == kCarriageReturn && i + 1 < source.size() &&
                source[i + 1] == kLineFeed;
    if (!pair) text += source[i];
  }
  std::vector<ModelPiece> pieces;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t length = 0;
    while (length < kPieceMax && at + length < text.size()) {
      if (text[at + length++] == kLineFeed) break;
    }
    bool cut = text[at + length - 1] != kLineFeed && length < kPieceMax;
    pieces.push_back({text.substr(at, length), cut});
    at += length;
  }
  return pieces;
}

// Some sources are mostly short lines, some mostly lines around and past a
// piece, where CR LF pairs fall on the 79th and 80th byte.
std::string random_source(std::mt19937& random) {
  static constexpr char kBytes[] = {'\r', '~', ' ', '\0', '\t'};
  std::uniform_int_distribution<int> length(0, 600);
  std::uniform_int_distribution<int> line_length(0, random() % 2 == 0 ? 12 : 170);
  std::uniform_int_distribution<int> pick(0, 40);
  std::string source;
  int line_left = line_length(random);
  for (int i = length(random); i > 0; --i) {
    int p = pick(random);
    if (line_left-- == 0) {
      source += p % 2 == 0 ? "\r\n" : "\n";
      line_left = line_length(random);
    } else if (p < 5) {
      source += kBytes[p];
    } else if (p == 5 && pick(random) == 0) {
      source += kCtrlZ;
    } else {
      source += static_cast<char>('a' + p % 26);
    }
  }
  return source;
}

// Lines whose length, tildes, NULs and line ends fall on and around piece
// edges, where the bulk passes work out piece starts from line offsets.
std::string edge_source(std::mt19937& random) {
  static constexpr std::size_t kLengths[] = {0,  1,   77,  78,  79, 80,
                                             81, 157, 158, 159, 237};
  static constexpr std::size_t kTildeAt[] = {0, 78, 79, 80, 158, 159};
  static constexpr const char* kEnds[] = {"\r\n", "\n", "\r\r\n", "\r", ""};
  std::uniform_int_distribution<std::size_t> pick(0, 99);
  std::string source;
  for (int lines = static_cast<int>(pick(random) % 24); lines > 0; --lines) {
    std::string line(kLengths[pick(random) % std::size(kLengths)], 'x');
    for (int marks = static_cast<int>(pick(random) % 3); marks > 0; --marks) {
      std::size_t at = kTildeAt[pick(random) % std::size(kTildeAt)];
      if (at < line.size()) line[at] = pick(random) % 8 == 0 ? '\0' : kTilde;
    }
    source += line + kEnds[pick(random) % std::size(kEnds)];
  }
  return source;
}

std::string record_line(const IndexRecord& record) {
  std::string name(record.name);
  char line[kLineBufferSize + 64];
  int length = std::snprintf(line, sizeof line, "+ %-25s  %5lld  %5lld\r\n", name.c_str(),
                             static_cast<long long>(record.start),
                             static_cast<long long>(record.count));
  return std::string(line, static_cast<std::size_t>(length));
}

// The census and the help file as the pieces give them, piece by piece.
struct ModelCensus {
  std::int64_t labels = 0;
  std::int64_t last_label_position = 0;
  std::int64_t longest_block = 0;
};

struct ModelBuild {
  ModelCensus census;
  std::string help;
};

ModelBuild model_build(const std::vector<ModelPiece>& pieces) {
  ModelBuild model;
  std::int64_t block_lines = 0;
  std::int64_t position = 0;
  for (const ModelPiece& piece : pieces) {
    ++position;
    if (piece.bytes[0] == kTilde) {
      ++model.census.labels;
      model.census.last_label_position = position;
      block_lines = 0;
    } else if (model.census.labels > 0) {
      model.census.longest_block = std::max(model.census.longest_block, ++block_lines);
    }
  }
  std::string body;
  std::optional<IndexRecord> open;
  NameBuffer name;
  position = 0;
  for (const ModelPiece& piece : pieces) {
    ++position;
    std::string text = piece.bytes.substr(0, piece.bytes.find('\0'));
    for (char c : text) {
      if (c == kLineFeed) body += kCarriageReturn;
      body += c;
    }
    if (text.empty() || text[0] != kTilde) {
      if (open) ++open->count;
      continue;
    }
    if (open) model.help += record_line(*open);
    open = IndexRecord{label_name_of(text, name), position + model.census.labels + 1, 0};
  }
  if (open) model.help += record_line(*open);
  model.help += body;
  return model;
}

HelpSource source_of(const std::string& path, std::size_t block_size) {
  std::optional<HelpSource> source = HelpSource::open(path, block_size);
  if (!source) throw std::runtime_error("cannot open " + path);
  return std::move(*source);
}

TEST(BlockSizeDifferential, PiecesMatchTheModelAtEveryBlockSize) {
  std::mt19937 random(20260512);
  TempDir dir;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = random_source(random);
    write_file(dir / "source", bytes);
    std::vector<ModelPiece> expected = model_pieces(bytes);
    for (std::size_t block_size : kBlockSizes) {
      SCOPED_TRACE("round " + std::to_string(round) + ", block " +
                   std::to_string(block_size));
      HelpSource source = source_of(dir / "source", block_size);
      // Twice, to see that a rewind yields the same pieces again.
      for (int pass = 0; pass < 2; ++pass) {
        source.rewind();
        for (const ModelPiece& piece : expected) {
          LineBuffer line;
          ASSERT_TRUE(source.read_piece(line));
          EXPECT_EQ(std::string(line.data(), piece.bytes.size()), piece.bytes);
          EXPECT_EQ(line[piece.bytes.size()], '\0');
          EXPECT_EQ(source.at_end(), piece.ends_input);
        }
        LineBuffer line{};
        EXPECT_FALSE(source.read_piece(line));
        EXPECT_TRUE(source.at_end());
      }
      // The text the passes read is the copied piece's text.
      source.rewind();
      for (const ModelPiece& piece : expected) {
        std::string_view text;
        ASSERT_TRUE(source.read_piece_text(text));
        EXPECT_EQ(text, piece.bytes.substr(0, piece.bytes.find('\0')));
      }
      std::string_view text;
      EXPECT_FALSE(source.read_piece_text(text));
      EXPECT_FALSE(source.read_failed());
    }
  }
}

// The whole help file built with one-byte blocks and holding area, and with
// every larger pair of sizes, is the same.
TEST(BlockSizeDifferential, HelpFileIsTheSameAtEverySize) {
  std::mt19937 random(7);
  TempDir dir;
  for (int round = 0; round < 100; ++round) {
    write_file(dir / "source", random_source(random));
    std::string first;
    for (std::size_t size : kBlockSizes) {
      SCOPED_TRACE("round " + std::to_string(round) + ", size " + std::to_string(size));
      HelpSource source = source_of(dir / "source", size);
      Census census = count_labels(source);
      std::optional<HelpFile> help = open_help_file(dir / "help", std::nullopt, size);
      ASSERT_TRUE(help);
      struct Silent final : BuildProgress {
      } silent;
      EXPECT_EQ(write_help_file(source, census, *help, silent), BuildOutcome::written);
      EXPECT_TRUE(close_help_file(*help));
      std::string built = read_file(dir / "help");
      if (size == kBlockSizes[0]) first = built;
      EXPECT_EQ(built, first);
    }
  }
}

// Skips, runs and single pieces mixed at random must each end exactly where
// a piece ends, or the pieces read after them come out shifted.
TEST(BlockSizeDifferential, BulkReadsEndWherePiecesEnd) {
  std::mt19937 random(158);
  TempDir dir;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = round % 2 == 0 ? edge_source(random) : random_source(random);
    write_file(dir / "source", bytes);
    std::vector<ModelPiece> expected = model_pieces(bytes);
    for (std::size_t size : kBlockSizes) {
      SCOPED_TRACE("round " + std::to_string(round) + ", size " + std::to_string(size));
      HelpSource source = source_of(dir / "source", size);
      std::size_t next = 0;
      std::string_view read;
      for (;;) {
        int step = static_cast<int>(random() % 3);
        if (step == 0) {
          std::int64_t skipped = source.skip_plain_pieces();
          for (; skipped > 0; --skipped, ++next) {
            ASSERT_LT(next, expected.size());
            EXPECT_NE(expected[next].bytes[0], kTilde);
          }
        } else if (step == 1 && source.read_text_run(read)) {
          std::string text(read);
          std::string pieces;
          while (pieces.size() < text.size() && next < expected.size()) {
            EXPECT_EQ(expected[next].bytes.find('\0'), std::string::npos);
            pieces += expected[next++].bytes;
          }
          ASSERT_EQ(text, pieces);
        } else if (step == 2) {
          if (!source.read_piece_text(read)) break;
          ASSERT_LT(next, expected.size());
          const std::string& piece = expected[next++].bytes;
          EXPECT_EQ(read, piece.substr(0, piece.find('\0')));
        }
      }
      EXPECT_EQ(next, expected.size());
    }
  }
}

// The census and the index pass count plain pieces a block at a time, and
// the body pass copies whole pieces as runs: around piece edges at every
// block size they must give what piece-by-piece reading gives.
TEST(BlockSizeDifferential, PassesMatchTheModelAroundPieceEdges) {
  std::mt19937 random(79);
  TempDir dir;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = edge_source(random);
    write_file(dir / "source", bytes);
    ModelBuild model = model_build(model_pieces(bytes));
    for (std::size_t size : kBlockSizes) {
      SCOPED_TRACE("round " + std::to_string(round) + ", size " + std::to_string(size));
      HelpSource source = source_of(dir / "source", size);
      Census census = count_labels(source);
      EXPECT_EQ(census.labels, model.census.labels);
      EXPECT_EQ(census.blocks.empty() ? 0 : census.blocks.back().position,
                model.census.last_label_position);
      std::int64_t longest = 0;
      for (const KeptBlock& block : census.blocks)
        longest = std::max(longest, block.count);
      EXPECT_EQ(longest, model.census.longest_block);
      std::optional<HelpFile> help = open_help_file(dir / "help", std::nullopt, size);
      ASSERT_TRUE(help);
      write_index(census, *help);
      source.rewind();
      EXPECT_EQ(write_body(source, census, *help), BuildOutcome::written);
      EXPECT_TRUE(source.at_end());
      EXPECT_TRUE(close_help_file(*help));
      EXPECT_EQ(read_file(dir / "help"), model.help);
    }
  }
}

}  // namespace
}  // namespace quendral::testing
