#include "helpreader/help_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "helpsource/help_source.h"
#include "helpsource/label.h"
#include "platform/shown_text.h"

namespace quendral {

namespace {

// Longer lines are body text: a record's name is a label name, its numbers
// are short, and the blanks between them are few.
constexpr std::size_t kRecordLineMax = 256;
// The reader scans whole help files; bigger reads than the tool's keep that
// to milliseconds.
constexpr std::size_t kHelpFileScanSize = 65536;
// A piece takes at most this many bytes of the file: its text and the CR
// dropped before its line feed.
constexpr std::size_t kPieceBytesMax = kPieceMax + 1;
// What the scan wants in view before taking a line apart: a whole record line
// with its CR and line feed.
constexpr std::size_t kScanLookahead = kRecordLineMax + 2;
// How much of the first line is kept for the check.
constexpr std::size_t kFirstLineKept = kRecordLineMax + 2;
// Edit distances allowed per byte of the name looked for, and at most: more
// edits than that make another name, not a typing error.
constexpr std::size_t kBytesPerEdit = 3;
constexpr std::size_t kEditsMax = 4;

ReadError not_a_help_file(std::int64_t line, std::string_view what) {
  return ReadError{line, "not a help file: " + std::string(what)};
}

ReadError no_index_fits(std::int64_t record_like) {
  std::string message;
  if (record_like == 0) {
    message = "line 1 is no index record, yet the file holds label lines";
  } else {
    message = "its first " + std::to_string(record_like) +
              " lines look like index records, but no number of them matches the "
              "label lines below them";
  }
  return not_a_help_file(1, message);
}

// The file read forward through one buffer, keeping kScanLookahead bytes in
// view where the file has them.
struct ByteWindow {
  const FileHandle* file = nullptr;
  std::unique_ptr<char[]> buffer = std::make_unique<char[]>(kHelpFileScanSize);
  std::size_t at = 0;      // the next byte to take
  std::size_t end = 0;     // bytes held
  std::uint64_t base = 0;  // file offset of buffer[0]
  bool ended = false;      // the file has no more bytes
  std::string failure;     // why a read failed, empty while none has
  // The first NUL or Ctrl-Z of the file, once a read has brought it in.
  std::optional<std::uint64_t> foreign;
};

// Makes `wanted` bytes available from `at`, fewer only at the end of the
// file. False when a read fails.
bool fill(ByteWindow& window, std::size_t wanted) {
  while (window.end - window.at < wanted && !window.ended) {
    if (window.at > 0) {
      std::memmove(window.buffer.get(), window.buffer.get() + window.at,
                   window.end - window.at);
      window.base += window.at;
      window.end -= window.at;
      window.at = 0;
    }
    char* fresh = window.buffer.get() + window.end;
    long got = read_some(*window.file, fresh, kHelpFileScanSize - window.end);
    if (got < 0) {
      window.failure = last_failure_reason();
      return false;
    }
    if (got == 0) window.ended = true;
    auto size = static_cast<std::size_t>(got);
    if (!window.foreign) {
      // The first of either: a Ctrl-Z is looked for only before a NUL.
      const char* nul = static_cast<const char*>(std::memchr(fresh, '\0', size));
      const char* ctrl_z = static_cast<const char*>(
          std::memchr(fresh, kCtrlZ, nul ? static_cast<std::size_t>(nul - fresh) : size));
      if (const char* found = ctrl_z ? ctrl_z : nul) {
        window.foreign = window.base + window.end + (found - fresh);
      }
    }
    window.end += size;
  }
  return true;
}

struct ScannedLabel {
  std::string name;
  std::int64_t piece = 0;  // among all pieces of the file, from 1
  std::int64_t line = 0;   // physical line, ended by a line feed, from 1
  std::uint64_t offset = 0;
};

// The file as the scan saw it.
struct Scan {
  // The leading lines that parse as records, and the offset behind each.
  std::vector<HelpRecord> records;
  std::vector<std::uint64_t> record_ends;
  std::int64_t pieces = 0;
  // Element j: pieces on physical lines 1 to j - 1, for the record lines.
  std::vector<std::int64_t> pieces_before{0, 0};
  std::vector<ScannedLabel> labels;
  bool read_whole = true;
  bool ends_with_line_feed = false;
  // The first piece that a line feed without a CR ends, after the leading
  // lines that parse as records; and for each of those lines, whether one
  // ends it.
  std::int64_t first_bare_piece = 0;
  std::vector<bool> record_line_bare;
  std::string first_line;
  bool first_line_ended = false;
};

// The record on this line, or nothing, or the reason the file is no help
// file: a leading line that parses as a record but for a number the format
// cannot hold, or one more such line than an index can have.
Result<std::optional<HelpRecord>> record_on_line(std::string_view line,
                                                 std::int64_t number) {
  if (line.size() > kRecordLineMax) return std::optional<HelpRecord>();
  std::optional<IndexRecord> fields = parse_record_line(line);
  if (!fields) return std::optional<HelpRecord>();
  for (auto [what, value] :
       {std::pair{"start", fields->start}, std::pair{"count", fields->count}}) {
    if (!fits_line_number(value)) {
      return not_a_help_file(number, "its index record gives a " + std::string(what) +
                                         " of " + std::to_string(value) +
                                         ", and no help file has a line number above " +
                                         std::to_string(kLineNumberMax));
    }
  }
  if (number > kIndexRecordsMax) {
    return not_a_help_file(number, "more than " + std::to_string(kIndexRecordsMax) +
                                       " lines look like index records, more than an "
                                       "index can hold");
  }
  return std::optional<HelpRecord>(HelpRecord{std::string(fields->name), fields->start,
                                              fields->count, number, std::nullopt,
                                              is_record_as_written(line)});
}

// Reads the file once: the leading record lines as lines, and everything in
// line pieces as the tool read the help source, keeping the label lines only.
// Lines are counted here with each record line as one and every piece after
// them as one; the true numbering, which depends on the index length, is
// never lower. That bounds the scan: no label line after kLabelLineMax, no
// line at all after kBlockLineMax once there is a label line.
Result<Scan> scan_file(const FileHandle& file) {
  Scan scan;
  ByteWindow window;
  window.file = &file;
  bool in_records = true;
  bool at_line_start = true;
  std::int64_t line = 1;  // physical
  std::int64_t pieces_at_body = 0;
  std::int64_t labels_below = 0;
  NameBuffer name;
  for (;;) {
    if (!fill(window, kScanLookahead)) return file_error(Operation::read, window.failure);
    if (window.at == window.end) break;
    const char* bytes = window.buffer.get() + window.at;
    std::size_t held = window.end - window.at;

    if (at_line_start && in_records) {
      std::size_t looked = std::min(held, kRecordLineMax + 1);
      const void* line_feed = std::memchr(bytes, kLineFeed, looked);
      if (line == 1) {
        std::size_t ends =
            line_feed ? static_cast<const char*>(line_feed) - bytes : looked;
        scan.first_line.assign(bytes, std::min(ends, kFirstLineKept));
        scan.first_line_ended = line_feed != nullptr;
      }
      std::optional<HelpRecord> record;
      if (line_feed) {
        std::string_view text(bytes, static_cast<const char*>(line_feed) - bytes);
        Result<std::optional<HelpRecord>> found = record_on_line(text, line);
        if (!found.ok()) return found.error();
        record = std::move(found.value());
      }
      if (record) {
        scan.record_line_bare.push_back(static_cast<const char*>(line_feed) == bytes ||
                                        static_cast<const char*>(line_feed)[-1] !=
                                            kCarriageReturn);
        scan.records.push_back(std::move(*record));
        scan.record_ends.push_back(window.base + window.at +
                                   (static_cast<const char*>(line_feed) - bytes) + 1);
      } else {
        in_records = false;
        pieces_at_body = scan.pieces;
      }
    }

    // One piece: up to and with a line feed, or kPieceMax bytes; a CR just
    // before the line feed is no byte of it.
    std::size_t take = std::min(held, kPieceMax);
    bool line_ends = false;
    if (const void* line_feed =
            std::memchr(bytes, kLineFeed, std::min(held, kPieceBytesMax))) {
      auto at = static_cast<std::size_t>(static_cast<const char*>(line_feed) - bytes);
      if (at < kPieceMax || bytes[kPieceMax - 1] == kCarriageReturn) {
        take = at + 1;
        line_ends = true;
      }
    }
    std::uint64_t offset = window.base + window.at;
    ++scan.pieces;
    auto record_count = static_cast<std::int64_t>(scan.records.size());
    std::int64_t counted =
        in_records ? line : record_count + scan.pieces - pieces_at_body;

    if (window.foreign && *window.foreign < offset + take) {
      bool ctrl_z = bytes[*window.foreign - offset] == kCtrlZ;
      return not_a_help_file(counted, "byte " + std::to_string(*window.foreign + 1) +
                                          " is " + (ctrl_z ? "a Ctrl-Z" : "a NUL byte") +
                                          ", which no help file holds");
    }
    if (bytes[0] == kTilde) {
      if (counted > kLabelLineMax) {
        return not_a_help_file(counted, "a label line after line " +
                                            std::to_string(kLabelLineMax) +
                                            ", where no block can start");
      }
      std::string_view text(bytes, take);
      scan.labels.push_back(
          {std::string(label_name_of(text, name)), scan.pieces, line, offset});
      if (!in_records && ++labels_below > record_count) {
        return no_index_fits(record_count);
      }
    }
    // A piece of a line feed alone follows one that ends in no CR: a full
    // piece ending in a CR takes its line feed along.
    if (line_ends && !in_records && scan.first_bare_piece == 0 &&
        (take == 1 || bytes[take - 2] != kCarriageReturn)) {
      scan.first_bare_piece = scan.pieces;
    }
    window.at += take;
    at_line_start = line_ends;
    scan.ends_with_line_feed = line_ends;
    if (line_ends) {
      ++line;
      if (in_records) scan.pieces_before.push_back(scan.pieces);
    }

    // Past the last line that a label line, or any line of a help file with
    // blocks, can stand on.
    bool no_label_can_follow = !in_records && counted >= kLabelLineMax;
    bool no_line_can_follow = counted >= kBlockLineMax;
    if (!no_label_can_follow && !no_line_can_follow) continue;
    if (!fill(window, 1)) return file_error(Operation::read, window.failure);
    if (window.at == window.end) break;
    if (scan.labels.empty() && no_label_can_follow) {
      scan.read_whole = false;
      break;
    }
    if (no_line_can_follow) {
      return not_a_help_file(counted + 1, "a help file with blocks ends by line " +
                                              std::to_string(kBlockLineMax) +
                                              ", since no block has more than " +
                                              std::to_string(kLineNumberMax) + " lines");
    }
  }
  return scan;
}

// The k for which lines k + 1 to the end hold k label lines. Their number
// never grows as k grows, so at most one k fits.
std::optional<std::int64_t> index_length(const Scan& scan) {
  auto record_like = static_cast<std::int64_t>(scan.records.size());
  std::vector<std::int64_t> on_line(static_cast<std::size_t>(record_like) + 1, 0);
  std::int64_t below = 0;
  for (const ScannedLabel& label : scan.labels) {
    if (label.line <= record_like) {
      ++on_line[label.line];
    } else {
      ++below;
    }
  }
  std::int64_t after = below;
  for (std::int64_t k = record_like; k >= 0 && after <= k; --k) {
    if (after == k) return k;
    if (k > 0) after += on_line[k];
  }
  return std::nullopt;
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_but_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(),
                    [](char x, char y) { return lower(x) == lower(y); });
}

// The edit distance of a and b, case ignored, when it is at most `bound`;
// nothing otherwise. Only a band of 2 * bound + 1 cells per row can stay
// within the bound, and a row with none ends the search: names that differ
// early cost a few rows.
std::optional<std::size_t> bounded_distance(std::string_view a, std::string_view b,
                                            std::size_t bound) {
  std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > bound) return std::nullopt;
  if (b.size() > kRecordNameMax) return std::nullopt;
  const std::size_t beyond = bound + 1;
  // Only cells within the band are read; row i reads up to i + bound, which
  // row i - 1 set, so the first row needs bound + 2 cells.
  std::array<std::size_t, kRecordNameMax + 2> row;
  for (std::size_t j = 0; j <= std::min(b.size(), bound + 1); ++j) {
    row[j] = j <= bound ? j : beyond;
  }
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t from = i > bound ? i - bound : 1;
    std::size_t to = std::min(b.size(), i + bound);
    std::size_t diagonal = row[from - 1];
    row[from - 1] = from == 1 && i <= bound ? i : beyond;
    std::size_t best = row[from - 1];
    for (std::size_t j = from; j <= to; ++j) {
      std::size_t above = row[j];
      std::size_t cell =
          std::min({above + 1, row[j - 1] + 1,
                    diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1)});
      row[j] = std::min(cell, beyond);
      diagonal = above;
      best = std::min(best, row[j]);
    }
    if (to < b.size()) row[to + 1] = beyond;
    if (best > bound) return std::nullopt;
  }
  if (row[b.size()] > bound) return std::nullopt;
  return row[b.size()];
}

}  // namespace

Result<HelpIndex> open_help_index(const std::string& path) {
  FileHandle file = open_for_reading(path);
  if (!file.is_open()) return file_error(Status::last_system_error(Operation::open));
  return open_help_index(std::move(file));
}

Result<HelpIndex> open_help_index(FileHandle file) {
  HelpIndex index;
  index.file = std::move(file);
  std::optional<FileStatus> status = status_of(index.file);
  if (!status) return file_error(Status::last_system_error(Operation::read));
  if (status->kind != FileKind::regular) {
    return file_error(Status::refused(Operation::open, "not a regular file"));
  }
  if (!seek_to_start(index.file))
    return file_error(Status::last_system_error(Operation::read));

  Result<Scan> scanned = scan_file(index.file);
  if (!scanned.ok()) return scanned.error();
  Scan& scan = scanned.value();
  std::optional<std::int64_t> length = index_length(scan);
  if (!length) {
    return no_index_fits(static_cast<std::int64_t>(scan.records.size()));
  }

  std::int64_t records = *length;
  index.record_like_body_lines = static_cast<std::int64_t>(scan.records.size()) - records;
  std::int64_t index_pieces = scan.pieces_before[records + 1];
  index.last_line = records + scan.pieces - index_pieces;
  index.body_offset = records == 0 ? 0 : scan.record_ends[records - 1];
  index.read_whole = scan.read_whole;
  index.ends_with_line_feed = scan.ends_with_line_feed;
  // Record-like lines of the body come before the rest of it.
  for (std::int64_t k = records; k < static_cast<std::int64_t>(scan.records.size());
       ++k) {
    if (scan.record_line_bare[k]) {
      index.first_bare_line_feed = records + scan.pieces_before[k + 2] - index_pieces;
      break;
    }
  }
  if (index.first_bare_line_feed == 0 && scan.first_bare_piece > 0) {
    index.first_bare_line_feed = records + scan.first_bare_piece - index_pieces;
  }
  index.first_line = std::move(scan.first_line);
  index.first_line_ended = scan.first_line_ended;

  if (index.record_like_body_lines > 0) {
    std::uint64_t from = records == 0 ? 0 : scan.record_ends[records - 1];
    std::string line(scan.record_ends[records] - from - 1, '\0');
    FileHandle reader = duplicate(index.file);
    if (!reader.is_open() || !seek_to(reader, from) ||
        read_some(reader, line.data(), line.size()) != static_cast<long>(line.size())) {
      return file_error(Status::last_system_error(Operation::read));
    }
    if (is_record_as_written(line)) index.body_record = scan.records[records];
  }
  scan.records.resize(static_cast<std::size_t>(records));
  index.records = std::move(scan.records);
  for (ScannedLabel& label : scan.labels) {
    if (label.line <= records) continue;
    index.labels.push_back(
        {std::move(label.name), records + label.piece - index_pieces, 0, label.offset});
  }
  for (std::size_t i = 0; i < index.labels.size(); ++i) {
    std::int64_t next =
        i + 1 < index.labels.size() ? index.labels[i + 1].line : index.last_line + 1;
    index.labels[i].body_lines = next - index.labels[i].line - 1;
  }

  for (HelpRecord& record : index.records) {
    auto label =
        std::lower_bound(index.labels.begin(), index.labels.end(), record.start - 1,
                         [](const BodyLabel& body_label, std::int64_t line) {
                           return body_label.line < line;
                         });
    if (label != index.labels.end() && label->line == record.start - 1) {
      record.label = static_cast<std::size_t>(label - index.labels.begin());
    }
  }
  return index;
}

std::string shown_name(std::string_view name) { return shown_text(name); }

std::string quoted_name(std::string_view name) { return quoted_text(name); }

const HelpRecord* find_record(const HelpIndex& index, std::string_view name) {
  for (const HelpRecord& record : index.records) {
    if (record.name == name) return &record;
  }
  return nullptr;
}

std::vector<std::string_view> close_names(const HelpIndex& index, std::string_view name) {
  // Rank: 0 same but for case, 1 + distance within the bound, then prefixes.
  const std::size_t bound = std::min((name.size() + 1) / kBytesPerEdit, kEditsMax);
  const std::size_t prefix_rank = bound + 2;
  struct Candidate {
    std::size_t rank;
    std::string_view name;
  };
  std::vector<Candidate> found;
  for (const HelpRecord& record : index.records) {
    std::string_view other = record.name;
    std::optional<std::size_t> rank;
    if (same_but_case(name, other)) {
      rank = 0;
    } else if (std::optional<std::size_t> distance =
                   bounded_distance(name, other, bound)) {
      rank = 1 + *distance;
    } else if (!name.empty() && other.size() > name.size() &&
               same_but_case(name, other.substr(0, name.size()))) {
      rank = prefix_rank;
    }
    if (!rank) continue;
    bool seen = std::any_of(found.begin(), found.end(),
                            [&](const Candidate& c) { return c.name == other; });
    if (!seen) found.push_back({*rank, other});
  }
  std::stable_sort(
      found.begin(), found.end(),
      [](const Candidate& a, const Candidate& b) { return a.rank < b.rank; });
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < found.size() && i < kCloseNamesMax; ++i) {
    names.push_back(found[i].name);
  }
  return names;
}

std::optional<std::string> record_problem(const HelpIndex& index,
                                          const HelpRecord& record) {
  std::string block = "block " + quoted_name(record.name);
  std::string starts = " starts at line " + std::to_string(record.start);
  std::string label_line = "line " + std::to_string(record.start - 1);
  if (!record.label) {
    std::int64_t first = static_cast<std::int64_t>(index.records.size()) + 1;
    if (record.start - 1 >= first && record.start - 1 <= index.last_line) {
      return block + starts + ", but " + label_line + " is no label line";
    }
    std::string body = first > index.last_line
                           ? "the body is empty"
                           : "the body is lines " + std::to_string(first) + " to " +
                                 std::to_string(index.last_line);
    return block + starts + ", so its label line would be outside the file (" + body +
           ")";
  }
  const BodyLabel& label = index.labels[*record.label];
  if (label.name != record.name) {
    return block + starts + ", behind the label line of " + quoted_name(label.name) +
           " (" + label_line + ")";
  }
  if (label.body_lines != record.count) {
    return block + " has count " + std::to_string(record.count) +
           ", but its label line (" + label_line + ") is followed by " +
           std::to_string(label.body_lines) + " body lines";
  }
  return std::nullopt;
}

Result<bool> for_each_block_piece(const HelpIndex& index, const HelpRecord& record,
                                  const std::function<bool(std::string_view)>& take) {
  if (std::optional<std::string> problem = record_problem(index, record)) {
    return ReadError{record.line, std::move(*problem)};
  }
  const BodyLabel& label = index.labels[*record.label];
  FileHandle reader = duplicate(index.file);
  if (!reader.is_open() || !seek_to(reader, label.offset)) {
    return file_error(Status::last_system_error(Operation::read));
  }
  HelpSource source = HelpSource::over(std::move(reader));
  ReadError changed{0, "has changed since it was opened"};
  LineBuffer piece;
  NameBuffer name;
  if (!source.read_piece(piece) || !is_label_line(piece) ||
      label_name_of(piece, name) != record.name) {
    return source.read_failed() ? file_error(Status::last_system_error(Operation::read))
                                : changed;
  }
  for (std::int64_t i = 0; i < record.count; ++i) {
    if (!source.read_piece(piece) || is_label_line(piece)) {
      return source.read_failed() ? file_error(Status::last_system_error(Operation::read))
                                  : changed;
    }
    if (!take(piece_text(piece))) return false;
  }
  return true;
}

Result<std::vector<std::string>> read_block(const HelpIndex& index,
                                            const HelpRecord& record) {
  std::vector<std::string> lines;
  if (record.count > 0 && record.count <= kLineNumberMax) {
    lines.reserve(static_cast<std::size_t>(record.count));
  }
  Result<bool> read = for_each_block_piece(index, record, [&](std::string_view text) {
    lines.emplace_back(text);
    return true;
  });
  if (!read.ok()) return read.error();
  return lines;
}

}  // namespace quendral
