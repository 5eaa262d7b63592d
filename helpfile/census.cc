#include "helpfile/census.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>

#include "helpsource/label.h"

namespace quendral {

namespace {

// A label line that stopped the keeping of blocks, for the error about it.
struct Crossing {
  std::string name;
  std::int64_t line = 0;
  std::int64_t position = 0;
};

// The census as it goes: the result, and what its diagnostics need.
struct CensusPass {
  Census census;
  BuildProgress* progress;
  // The first line of each name, while blocks are kept.
  std::unordered_map<std::string, std::int64_t> first_line_of;
  std::optional<Crossing> crossing;
  // A label line that fills its piece: its line goes on as body text if
  // another piece follows.
  std::optional<Diagnostic> long_label_line;
  std::string long_label_name;

  void tell(DiagnosticKind kind, std::int64_t line, std::string_view name = {},
            std::int64_t value = 0) const {
    if (progress != nullptr) progress->found({kind, line, name, value});
  }

  // Nothing kept can be written once the index cannot hold it.
  void stop_keeping() {
    census.fits = false;
    census.blocks = {};
    first_line_of = {};
    census.names = {};
  }

  // Starts only grow, with the piece position and with the label count: a
  // start that does not fit now never will.
  void open_block(std::string_view name, std::int64_t line) {
    ++census.labels;
    if (!census.fits) return;
    if (!fits_line_number(block_start(census.pieces, census.labels))) {
      crossing = Crossing{std::string(name), line, census.pieces};
      stop_keeping();
      return;
    }
    census.blocks.push_back({census.names.size(), name.size(), census.pieces, 0, line});
    census.names += name;
  }

  void add_body_lines(std::int64_t lines) {
    if (census.blocks.empty()) return;
    KeptBlock& block = census.blocks.back();
    block.count += lines;
    if (fits_line_number(block.count)) return;
    tell(DiagnosticKind::block_too_long, block.line, name_of(block), block.count);
    stop_keeping();
  }

  std::string_view name_of(const KeptBlock& block) const {
    return std::string_view(census.names).substr(block.name_at, block.name_size);
  }

  void check_label_line(std::string_view text, std::string_view name, std::int64_t line) {
    if (name.empty()) tell(DiagnosticKind::empty_label, line);
    if (name.size() > kAdvisedNameMax) {
      tell(DiagnosticKind::long_label_name, line, name,
           static_cast<std::int64_t>(name.size()));
    }
    auto name_start = std::find_if_not(text.begin() + 1, text.end(), is_white_space);
    auto rest = name_start + static_cast<std::ptrdiff_t>(name.size());
    if (std::any_of(rest, text.end(), [](char c) { return !is_white_space(c); })) {
      tell(DiagnosticKind::text_after_label_name, line, name);
    }
    if (text.size() == kPieceMax && text.back() != kLineFeed) {
      long_label_name = name;
      long_label_line = Diagnostic{DiagnosticKind::long_label_line, line, {}, 0};
    }
    if (!census.fits || census.blocks.empty()) return;
    auto [first, fresh] = first_line_of.emplace(name, line);
    if (!fresh) tell(DiagnosticKind::duplicate_label, line, name, first->second);
  }

  // A label line that filled its piece goes on when any piece follows it.
  void more_pieces_came() {
    if (!long_label_line) return;
    long_label_line->name = long_label_name;
    tell(long_label_line->kind, long_label_line->line, long_label_line->name);
    long_label_line.reset();
  }

  void finish(const HelpSource& source) {
    census.text = source.facts();
    // The last block has the largest start, now that all labels are counted;
    // the first to cross is the one to name.
    if (census.fits) {
      for (const KeptBlock& block : census.blocks) {
        std::int64_t start = block_start(block.position, census.labels);
        if (fits_line_number(start)) continue;
        tell(DiagnosticKind::block_start_too_large, block.line, name_of(block), start);
        stop_keeping();
        break;
      }
    } else if (crossing) {
      tell(DiagnosticKind::block_start_too_large, crossing->line, crossing->name,
           block_start(crossing->position, census.labels));
    }
    if (census.text.first_nul_line > 0) {
      tell(DiagnosticKind::nul_byte, census.text.first_nul_line);
    }
    if (census.text.ctrl_z) {
      std::uint64_t after = source.size_when_opened() - census.text.bytes;
      // A Ctrl-Z as the last byte only marks the end, as MS-DOS editors do.
      if (after > 1) {
        tell(DiagnosticKind::text_after_ctrl_z, census.text.ctrl_z_line, {},
             static_cast<std::int64_t>(after - 1));
      }
    }
    if (census.labels == 0) tell(DiagnosticKind::no_labels, 0);
  }
};

}  // namespace

Census count_labels(HelpSource& source, BuildProgress* progress) {
  CensusPass pass{{}, progress, {}, {}, {}, {}};
  std::string_view text;
  NameBuffer name;
  for (;;) {
    // Only label lines need a look of their own.
    std::int64_t plain = source.skip_plain_pieces();
    if (plain > 0) pass.more_pieces_came();
    pass.census.pieces += plain;
    pass.add_body_lines(plain);
    std::int64_t line = source.line();
    if (!source.read_piece_text(text)) break;
    pass.more_pieces_came();
    ++pass.census.pieces;
    if (is_label_line(text)) {
      std::string_view label = label_name_of(text, name);
      pass.open_block(label, line);
      pass.check_label_line(text, label, line);
    } else {
      pass.add_body_lines(1);
    }
  }
  pass.finish(source);
  return std::move(pass.census);
}

IndexRecord record_of(const Census& census, const KeptBlock& block) {
  return {std::string_view(census.names).substr(block.name_at, block.name_size),
          block_start(block.position, census.labels), block.count};
}

}  // namespace quendral
