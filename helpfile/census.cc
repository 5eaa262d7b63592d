#include "helpfile/census.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "helpsource/label.h"

namespace quendral {

namespace {

// A kept block's label k stands at piece position k or later, and its start,
// position + labels + 1, fits: so no more blocks than this are ever kept.
constexpr std::size_t kKeptBlocksMax = (kLineNumberMax - 1) / 2;
// At most half full, so that a miss ends soon.
constexpr std::size_t kNameSlots = 32768;
static_assert(kNameSlots >= 2 * kKeptBlocksMax);
static_assert(kRecordNameMax <= UINT8_MAX, "a name's size fits KeptBlock::name_size");

// A name's slot: eight bytes a step, inline, since the census hashes every
// label name it keeps.
std::uint64_t hash_of(std::string_view name) {
  constexpr std::uint64_t kMultiplier = 0x9e3779b97f4a7c15U;
  std::uint64_t hash = name.size();
  std::size_t at = 0;
  for (;; at += sizeof(std::uint64_t)) {
    std::uint64_t word = 0;
    std::size_t take = std::min(name.size() - at, sizeof word);
    std::memcpy(&word, name.data() + at, take);
    hash = (hash ^ word) * kMultiplier;
    hash ^= hash >> 29;
    if (take < sizeof word) return hash;
  }
}

// The first kept block of each name: open addressing over block numbers, in
// one table taken at the first label, so that a lookup allocates nothing.
struct FirstOfName {
  // Block number + 1 in each slot; 0 for an empty one.
  std::vector<std::uint16_t> slots;

  // The first block with the name of block `candidate`, which is entered when
  // it is the first.
  std::size_t enter(const Census& census, std::size_t candidate, std::string_view name) {
    if (slots.empty()) slots.assign(kNameSlots, 0);
    std::size_t slot = hash_of(name) & (kNameSlots - 1);
    for (;; slot = (slot + 1) & (kNameSlots - 1)) {
      if (slots[slot] == 0) {
        slots[slot] = static_cast<std::uint16_t>(candidate + 1);
        return candidate;
      }
      std::size_t first = slots[slot] - 1U;
      if (name_of(census, census.blocks[first]) == name) return first;
    }
  }
};

// A label line that stopped the keeping of blocks, for the error about it.
struct Crossing {
  std::string name;
  std::int64_t line = 0;
  std::int64_t position = 0;
};

// A label line that fills its piece: the rest of its line is body text if
// the next piece holds more than the line end.
struct LongLabelLine {
  std::string name;
  std::int64_t line = 0;
};

// The census as it goes: the result, and what its diagnostics need.
struct CensusPass {
  Census census;
  // Who hears the diagnostics; nullptr when nobody does.
  BuildProgress* progress;
  const HelpSource* source;
  FirstOfName first_of_name;
  std::optional<Crossing> crossing;
  std::optional<LongLabelLine> long_label_line;
  bool nul_told = false;

  // The reader finds the first NUL when it reads the block that holds it,
  // ahead of the pieces: it is told before the first finding of a later line,
  // so that findings come in the order of the source.
  void tell(DiagnosticKind kind, std::int64_t line, std::string_view name = {},
            std::int64_t value = 0) {
    if (progress == nullptr) return;
    std::int64_t nul_line = source->facts().first_nul_line;
    if (!nul_told && nul_line > 0 && (line == 0 || line > nul_line)) {
      nul_told = true;
      progress->found({DiagnosticKind::nul_byte, nul_line, {}, 0});
    }
    progress->found({kind, line, name, value});
  }

  // Starts only grow, with the piece position and with the label count: a
  // start that does not fit now never will. No more blocks are kept then;
  // those kept stay until the end, where the first that does not fit with
  // all labels counted is the one to name.
  void open_block(std::string_view name, std::int64_t line) {
    ++census.labels;
    if (!census.fits) return;
    if (!fits_line_number(block_start(census.pieces, census.labels))) {
      crossing = Crossing{std::string(name), line, census.pieces};
      census.fits = false;
      return;
    }
    // Taken once, at the first label: growing by doubling copied the records
    // and touched every page twice. Pages never written cost nothing.
    if (census.blocks.empty()) {
      census.blocks.reserve(kKeptBlocksMax);
      census.names.reserve(kKeptBlocksMax * kRecordNameMax);
    }
    census.blocks.push_back({static_cast<std::uint32_t>(census.names.size()),
                             static_cast<std::int32_t>(census.pieces), 0,
                             static_cast<std::int32_t>(line),
                             static_cast<std::uint8_t>(name.size())});
    census.names += name;
  }

  void add_body_lines(std::int64_t lines) {
    if (!census.fits || census.blocks.empty()) return;
    KeptBlock& block = census.blocks.back();
    std::int64_t count = block.count + lines;
    if (fits_line_number(count)) {
      block.count = static_cast<std::int32_t>(count);
      return;
    }
    tell(DiagnosticKind::block_too_long, block.line, name_of(census, block), count);
    census.fits = false;
  }

  // The first kept block whose start does not fit, with all labels counted.
  const KeptBlock* first_too_late() const {
    for (const KeptBlock& block : census.blocks) {
      if (!fits_line_number(block_start(block.position, census.labels))) return &block;
    }
    return nullptr;
  }

  void check_label_line(std::string_view text, std::string_view name, std::int64_t line) {
    if (name.empty()) tell(DiagnosticKind::empty_label, line);
    if (name.size() > kAdvisedNameMax) {
      tell(DiagnosticKind::long_label_name, line, name,
           static_cast<std::int64_t>(name.size()));
    }
    // The name is a view into the text: what follows it is the rest.
    auto rest = text.begin() + (name.end() - text.begin());
    if (std::any_of(rest, text.end(), [](char c) { return !is_white_space(c); })) {
      tell(DiagnosticKind::text_after_label_name, line, name);
    }
    if (text.size() == kPieceMax && text.back() != kLineFeed) {
      long_label_line = LongLabelLine{std::string(name), line};
    }
    if (!census.fits || census.blocks.empty()) return;
    std::size_t block = census.blocks.size() - 1;
    std::size_t first = first_of_name.enter(census, block, name);
    if (first != block) {
      tell(DiagnosticKind::duplicate_label, line, name, census.blocks[first].line);
    }
  }

  // A label line that filled its piece goes on into `next` unless that is
  // only its line end (a CR LF reads as a line feed).
  void next_piece_came(std::string_view next) {
    if (!long_label_line) return;
    if (next != std::string_view(&kLineFeed, 1)) {
      tell(DiagnosticKind::long_label_line, long_label_line->line, long_label_line->name);
    }
    long_label_line.reset();
  }

  void finish(const HelpSource& source) {
    census.text = source.facts();
    // Every start counts all the labels, known only now.
    if (census.fits || crossing) {
      if (const KeptBlock* late = first_too_late()) {
        tell(DiagnosticKind::block_start_too_large, late->line, name_of(census, *late),
             block_start(late->position, census.labels));
        census.fits = false;
      } else if (crossing) {
        tell(DiagnosticKind::block_start_too_large, crossing->line, crossing->name,
             block_start(crossing->position, census.labels));
      }
    }
    // Nothing kept can be written once the index cannot hold it.
    if (!census.fits) {
      census.blocks = {};
      census.names = {};
    }
    if (census.text.first_nul_line > 0 && !nul_told) {
      nul_told = true;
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
    // A source that could not be read is not known to lack label lines.
    if (census.labels == 0 && !source.read_failed()) tell(DiagnosticKind::no_labels, 0);
  }
};

}  // namespace

Census count_labels(HelpSource& source, BuildProgress* progress) {
  bool diagnose = progress != nullptr && progress->wants_diagnostics();
  CensusPass pass{{}, diagnose ? progress : nullptr, &source, {}, {}, {}};
  std::string_view text;
  for (;;) {
    // Only label lines, and the piece after a label line that filled its
    // piece, need a look of their own.
    if (!pass.long_label_line) {
      std::int64_t plain = source.skip_plain_pieces();
      pass.census.pieces += plain;
      pass.add_body_lines(plain);
    }
    std::int64_t line = source.line();
    if (!source.read_piece_text(text)) break;
    pass.next_piece_came(text);
    ++pass.census.pieces;
    if (is_label_line(text)) {
      std::string_view label = label_name_in(text);
      pass.open_block(label, line);
      if (diagnose) pass.check_label_line(text, label, line);
    } else {
      pass.add_body_lines(1);
    }
  }
  pass.finish(source);
  return std::move(pass.census);
}

std::string_view name_of(const Census& census, const KeptBlock& block) {
  return std::string_view(census.names).substr(block.name_at, block.name_size);
}

IndexRecord record_of(const Census& census, const KeptBlock& block) {
  return {name_of(census, block), block_start(block.position, census.labels),
          block.count};
}

}  // namespace quendral
