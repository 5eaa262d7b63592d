#include "helpfile/build_passes.h"

#include <cstring>
#include <string>
#include <string_view>

namespace quendral {

bool body_is_verbatim(const TextFacts& text) {
  return !text.holds_nul && !text.bare_line_feed;
}

namespace {

// Both return how many bytes of the file they read as text.
std::uint64_t copy_body(HelpSource& source, const Census& census, HelpFile& help) {
  // The index goes out first, and nothing more after the copy.
  write_out_held(help);
  if (help.write_failed) return 0;
  CopyResult copy = source.copy_text(census.text.bytes, help.file);
  if (copy.write_failed) fail_write(help);
  return copy.copied;
}

std::uint64_t translate_body(HelpSource& source, HelpFile& help) {
  std::string_view text;
  for (;;) {
    // Most of each block goes over as one run; what is left is read piece
    // by piece.
    if (source.read_text_run(text) || source.read_piece_text(text)) {
      write_piece(help, text);
    } else {
      return source.facts().bytes;
    }
  }
}

// The body of a label-free source, written as the source is read: its help
// file is its text with every line feed as CR LF.
class EarlyBody final : public BlockWatcher {
 public:
  explicit EarlyBody(HelpFile& help) : help_(help) {}

  bool wrote() const { return wrote_; }

  void take(const char* bytes, std::size_t size, const BlockFindings& found) override {
    wrote_ = true;
    if (!found.bare_line_feed) {
      write_as_is(help_, bytes, size);
    } else if (std::memchr(bytes, kCarriageReturn, size) == nullptr) {
      write_piece(help_, std::string_view(bytes, size));
    } else {
      // Both line ends: the CR of each pair goes, then every line feed
      // gets one. The block is the reader's: the work is done on a copy.
      mixed_.assign(bytes, size);
      write_piece(help_,
                  std::string_view(mixed_.data(), drop_pair_crs(mixed_.data(), size)));
    }
  }

 private:
  HelpFile& help_;
  bool wrote_ = false;
  std::string mixed_;
};

}  // namespace

void write_index(const Census& census, HelpFile& help) {
  for (const KeptBlock& block : census.blocks)
    write_record(help, record_of(census, block));
}

BuildOutcome write_body(HelpSource& source, const Census& census, HelpFile& help) {
  std::uint64_t read = body_is_verbatim(census.text) ? copy_body(source, census, help)
                                                     : translate_body(source, help);
  if (source.read_failed()) return BuildOutcome::source_unreadable;
  // What was read is incomplete; the help file's close reports why.
  if (help.write_failed) return BuildOutcome::written;
  // A file that grew, shrank or was rewritten between the two reads would
  // give an index that does not describe its body.
  if (read != census.text.bytes || source.changed()) return BuildOutcome::source_changed;
  return BuildOutcome::written;
}

BuildOutcome write_help_file(HelpSource& source, const Census& census, HelpFile& help,
                             BuildProgress& progress) {
  // The census kept the records: the index needs no read of its own.
  progress.rewinding();
  progress.writing_index();
  write_index(census, help);
  progress.rewinding();
  source.rewind();
  progress.writing_body();
  return write_body(source, census, help);
}

BuildOutcome build_help_file(HelpSource& source, HelpFile& help,
                             BuildProgress& progress) {
  progress.rewinding();
  source.rewind();
  progress.counting_labels();
  // A source whose blocks hold no tilde, NUL or Ctrl-Z has no label line and
  // nothing for the census to report: it is read once, its body written as
  // it comes, and the census only takes its facts. Any other source is read
  // from the start again, as usual. Only a file that nobody sees before it
  // is complete is written so: a device, or a file written in place, would
  // show a body that a failed census then disowns.
  EarlyBody body(help);
  bool body_written = false;
  if (writes_to_temporary_file(help)) {
    source.watch_blocks(&body);
    body_written = source.pass_plain_blocks();
    source.watch_blocks(nullptr);
    if (source.read_failed()) return BuildOutcome::source_unreadable;
    if (!body_written) source.rewind();
  }
  Census census = count_labels(source, &progress);
  if (source.read_failed()) return BuildOutcome::source_unreadable;
  progress.labels_counted(census.labels);
  if (!census.fits) return BuildOutcome::too_many_lines;
  if (!progress.go_on()) return BuildOutcome::stopped;
  if (body_written) {
    // No index, and the body is written: both come from the one read, so a
    // source changed meanwhile cannot make them disagree.
    progress.rewinding();
    progress.writing_index();
    progress.rewinding();
    progress.writing_body();
    return BuildOutcome::written;
  }
  if (body.wrote() && !start_over(help)) return BuildOutcome::written;
  return write_help_file(source, census, help, progress);
}

}  // namespace quendral
