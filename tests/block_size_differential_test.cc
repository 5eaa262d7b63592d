// The reader and the passes against a model that reads the whole source at
// once, over random sources rich in CR, LF, NUL, tildes and long lines, at
// block and holding area sizes from one byte up: the in-block fast path and
// the byte-wise path for pieces that straddle blocks must agree everywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "helpfile/build_passes.h"
#include "helpfile/help_file.h"
#include "helpsource/census.h"
#include "helpsource/help_source.h"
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
      LabelCensus census = count_labels(source);
      std::optional<HelpFile> help = open_help_file(dir / "help", std::nullopt, size);
      ASSERT_TRUE(help);
      bool no_such_file = false;
      FileHandle null = open_for_update("/dev/null", no_such_file);
      ConsoleOutput console(null.fd());
      EXPECT_TRUE(write_help_file(source, census.labels, *help, console));
      EXPECT_TRUE(close_help_file(*help));
      std::string built = read_file(dir / "help");
      if (size == kBlockSizes[0]) first = built;
      EXPECT_EQ(built, first);
    }
  }
}

}  // namespace
}  // namespace quendral::testing
