// The reader and the passes against a model that reads the whole source at
// once, over random sources rich in CR, LF, NUL, tildes and long lines, at
// block and holding area sizes from one byte up: the in-block fast path and
// the byte-wise path for pieces that straddle blocks must agree everywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "helpfile/build_passes.h"
#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpsource/bulk_scan.h"
#include "helpsource/help_source.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

constexpr std::size_t kBlockSizes[] = {1, 2, 3, 79, 80, 81, 97, 512, 4096, 65536};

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
    std::vector<ModelPiece> expected = model_help_file(bytes).pieces;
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

// The whole help file, built with one-byte blocks and holding area and with
// every larger pair of sizes, is the model's.
TEST(BlockSizeDifferential, HelpFileIsTheSameAtEverySize) {
  std::mt19937 random(7);
  TempDir dir;
  for (int round = 0; round < 100; ++round) {
    std::string bytes = random_source(random);
    write_file(dir / "source", bytes);
    std::string expected = model_help_file(bytes).help_file();
    for (std::size_t size : kBlockSizes) {
      SCOPED_TRACE("round " + std::to_string(round) + ", size " + std::to_string(size));
      QuietBuild built = build_quietly(dir / "source", dir / "help", {size, size});
      EXPECT_EQ(built.outcome, BuildOutcome::written);
      EXPECT_TRUE(built.closed);
      EXPECT_EQ(built.help, expected);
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
    std::vector<ModelPiece> expected = model_help_file(bytes).pieces;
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
    HelpFileModel model = model_help_file(bytes);
    for (std::size_t size : kBlockSizes) {
      SCOPED_TRACE("round " + std::to_string(round) + ", size " + std::to_string(size));
      HelpSource source = source_of(dir / "source", size);
      Census census = count_labels(source);
      EXPECT_EQ(census.labels, model.labels());
      ASSERT_EQ(census.blocks.size(), model.records.size());
      for (std::size_t i = 0; i < census.blocks.size(); ++i) {
        IndexRecord record = record_of(census, census.blocks[i]);
        EXPECT_EQ(record.name, model.records[i].name);
        EXPECT_EQ(record.start, model.records[i].start);
        EXPECT_EQ(record.count, model.records[i].count);
      }
      // What picks the body's path: the system's copy or the translation.
      EXPECT_EQ(census.text.bytes, model.text_bytes);
      EXPECT_EQ(census.text.holds_nul, model.holds_nul);
      EXPECT_EQ(census.text.bare_line_feed, model.bare_line_feed);
      EXPECT_EQ(census.text.ctrl_z, model.ctrl_z);
      std::optional<HelpFile> help = open_help_file(dir / "help", std::nullopt, size);
      ASSERT_TRUE(help);
      write_index(census, *help);
      source.rewind();
      EXPECT_EQ(write_body(source, census, *help), BuildOutcome::written);
      EXPECT_TRUE(source.at_end());
      EXPECT_TRUE(close_help_file(*help));
      EXPECT_EQ(read_file(dir / "help"), model.help_file());
    }
  }
}

// What the fused scan should find, byte by byte from the string.
BlockFindings model_findings(std::string_view bytes) {
  BlockFindings found;
  found.text_end = std::min(bytes.find('\x1a'), bytes.size());
  std::string_view text = bytes.substr(0, found.text_end);
  found.first_nul = std::min(text.find('\0'), text.size());
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\n' && (at == 0 || text[at - 1] != '\r'))
      found.bare_line_feed = true;
  }
  found.tilde = text.find('~') != std::string_view::npos;
  return found;
}

// Both forms of the scan against the model, over every start and length of
// random and edge sources: each lane edge, the first byte and the tail.
TEST(BlockSizeDifferential, FusedScanFormsAgreeWithTheModel) {
  if (!can_scan_avx2()) std::printf("No AVX2 here: its form is not tested\n");
  std::mt19937 random(20261213);
  for (int round = 0; round < 200; ++round) {
    std::string bytes = round % 2 == 0 ? random_source(random) : edge_source(random);
    for (std::size_t from = 0; from < std::min<std::size_t>(bytes.size(), 40); ++from) {
      for (std::size_t size = 0; from + size <= bytes.size(); size += 1 + size / 8) {
        SCOPED_TRACE("round " + std::to_string(round) + ", from " + std::to_string(from) +
                     ", size " + std::to_string(size));
        BlockFindings expected =
            model_findings(std::string_view(bytes).substr(from, size));
        for (auto scan :
             {scan_block_plain, scan_block_sse2, scan_block_avx2_or_plain, scan_block}) {
          BlockFindings found = scan(bytes.data() + from, size);
          ASSERT_EQ(found.text_end, expected.text_end);
          ASSERT_EQ(found.first_nul, expected.first_nul);
          ASSERT_EQ(found.bare_line_feed, expected.bare_line_feed);
          ASSERT_EQ(found.tilde, expected.tilde);
        }
      }
    }
  }
}

}  // namespace
}  // namespace quendral::testing
