#include "helpreader/help_reader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "helpfile/format.h"
#include "helpsource/help_source.h"
#include "helpsource/label.h"

namespace quendral {

namespace {

// Longer lines are body text: a record's name is a label name, its numbers
// are short, and the blanks between them are few.
constexpr std::size_t kRecordLineMax = 256;
// The reader scans whole help files; bigger reads than the tool's keep that
// to milliseconds.
constexpr std::size_t kHelpFileScanSize = 65536;

constexpr std::string_view kCannotRead = "cannot be read";

ReadError file_error(std::string_view what) { return ReadError{0, std::string(what)}; }

ReadError not_a_help_file(std::int64_t record_like) {
  std::string message = "not a help file: ";
  if (record_like == 0) {
    message += "line 1 is no index record, yet the file holds label lines";
  } else {
    message += "its first " + std::to_string(record_like) +
               " lines look like index records, but no number of them matches the label "
               "lines below them";
  }
  return ReadError{1, std::move(message)};
}

// The tool never writes a NUL byte or a Ctrl-Z into a help file, and the piece
// reader would silently stop at a Ctrl-Z: a file that holds either is not
// one, however sound its index looks.
Result<bool> holds_foreign_byte(const FileHandle& file, std::string& what) {
  if (!seek_to(file, 0)) return file_error(kCannotRead);
  std::unique_ptr<char[]> chunk(new char[kHelpFileScanSize]);
  std::uint64_t offset = 0;
  for (;;) {
    long got = read_some(file, chunk.get(), kHelpFileScanSize);
    if (got < 0) return file_error(kCannotRead);
    if (got == 0) return false;
    const char* begin = chunk.get();
    const char* end = begin + got;
    const char* found =
        std::find_if(begin, end, [](char c) { return c == '\0' || c == kCtrlZ; });
    if (found != end) {
      what = "byte " + std::to_string(offset + (found - begin) + 1) + " is " +
             (*found == kCtrlZ ? "a Ctrl-Z" : "a NUL byte") +
             ", which no help file holds";
      return true;
    }
    offset += static_cast<std::uint64_t>(got);
  }
}

// The leading lines that parse as index records, and the offset behind each.
struct RecordLikeLines {
  std::vector<HelpRecord> records;
  std::vector<std::uint64_t> ends;
};

// Reads the index in lines, not pieces: a record with a long name is one line
// of the numbering however many pieces it would make.
Result<RecordLikeLines> read_record_like_lines(const FileHandle& file) {
  RecordLikeLines found;
  if (!seek_to(file, 0)) return file_error(kCannotRead);
  std::unique_ptr<char[]> chunk(new char[kHelpFileScanSize]);
  std::string line;
  std::uint64_t offset = 0;
  for (;;) {
    long got = read_some(file, chunk.get(), kHelpFileScanSize);
    if (got < 0) return file_error(kCannotRead);
    // A last line without a line feed is body: the tool ends every record.
    if (got == 0) return found;
    const char* at = chunk.get();
    const char* end = at + got;
    while (at < end) {
      const void* line_feed = std::memchr(at, kLineFeed, end - at);
      const char* stop = line_feed ? static_cast<const char*>(line_feed) : end;
      line.append(at, stop);
      if (line.size() > kRecordLineMax) return found;
      offset += stop - at;
      at = stop;
      if (!line_feed) break;
      ++at;
      ++offset;
      std::optional<IndexRecord> fields = parse_record_line(line);
      if (!fields) return found;
      std::int64_t number = static_cast<std::int64_t>(found.records.size()) + 1;
      found.records.push_back({std::string(fields->name), fields->start, fields->count,
                               number, std::nullopt});
      found.ends.push_back(offset);
      line.clear();
    }
  }
}

struct ScannedLabel {
  std::string name;
  std::int64_t piece = 0;  // among all pieces of the file, from 1
  std::int64_t line = 0;   // physical line, ended by a line feed, from 1
  std::int64_t chunk = 0;  // piece of that physical line, from 0
};

struct PieceScan {
  std::int64_t pieces = 0;
  // Element j: pieces on physical lines 1 to j - 1, for the record-like lines.
  std::vector<std::int64_t> pieces_before;
  std::vector<ScannedLabel> labels;
};

// Reads the whole file in line pieces, as the tool read the help source, and
// keeps the label lines only. Stops once more label lines follow the
// record-like lines than there are of those: no index length fits then.
Result<PieceScan> scan_pieces(const FileHandle& file, std::int64_t record_like) {
  FileHandle reader = duplicate(file);
  if (!reader.is_open() || !seek_to(reader, 0)) return file_error(kCannotRead);
  HelpSource source = HelpSource::over(std::move(reader), kHelpFileScanSize);
  PieceScan scan;
  scan.pieces_before.assign(static_cast<std::size_t>(record_like) + 2, 0);
  std::int64_t line = 1;
  std::int64_t chunk = 0;
  std::int64_t labels_below = 0;
  LineBuffer piece;
  NameBuffer name;
  for (;;) {
    // Cleared so that a line feed found in it is this piece's own.
    piece.fill('\0');
    if (!source.read_piece(piece)) break;
    ++scan.pieces;
    if (is_label_line(piece)) {
      scan.labels.push_back(
          {std::string(label_name_of(piece, name)), scan.pieces, line, chunk});
      if (line > record_like && ++labels_below > record_like) {
        return not_a_help_file(record_like);
      }
    }
    if (std::memchr(piece.data(), kLineFeed, kPieceMax) != nullptr) {
      ++line;
      chunk = 0;
      if (line <= record_like + 1) scan.pieces_before[line] = scan.pieces;
    } else {
      ++chunk;
    }
  }
  if (source.read_failed()) return file_error(kCannotRead);
  return scan;
}

// The k for which lines k + 1 to the end hold k label lines. Their number
// never grows as k grows, so at most one k fits.
std::optional<std::int64_t> index_length(const PieceScan& scan,
                                         std::int64_t record_like) {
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

// Finds each body label line's first byte from its physical line and piece:
// within a physical line the text and the file agree byte for byte (only the
// CR of a closing CR LF is dropped), and every piece of a line but its last
// holds kPieceMax bytes. Line feeds are the same in both, so counting them
// finds the physical lines.
bool locate_labels(const FileHandle& file, std::uint64_t line_start, std::int64_t line,
                   const ScannedLabel* scanned, std::vector<BodyLabel>& labels) {
  if (!seek_to(file, line_start)) return false;
  std::unique_ptr<char[]> chunk(new char[kHelpFileScanSize]);
  std::uint64_t chunk_offset = line_start;
  std::size_t size = 0;
  std::size_t at = 0;
  for (BodyLabel& label : labels) {
    const ScannedLabel& found = *scanned++;
    while (line < found.line) {
      if (at == size) {
        chunk_offset += size;
        long got = read_some(file, chunk.get(), kHelpFileScanSize);
        if (got <= 0) return false;
        size = static_cast<std::size_t>(got);
        at = 0;
      }
      const void* line_feed = std::memchr(chunk.get() + at, kLineFeed, size - at);
      if (line_feed == nullptr) {
        at = size;
        continue;
      }
      at =
          static_cast<std::size_t>(static_cast<const char*>(line_feed) - chunk.get()) + 1;
      ++line;
      line_start = chunk_offset + at;
    }
    label.offset = line_start + kPieceMax * static_cast<std::uint64_t>(found.chunk);
  }
  return true;
}

}  // namespace

Result<HelpIndex> open_help_index(const std::string& path) {
  HelpIndex index;
  index.file = open_for_reading(path);
  if (!index.file.is_open()) return file_error("cannot be opened");
  std::optional<FileStatus> status = status_of(index.file);
  if (!status || status->kind != FileKind::regular)
    return file_error("is not a regular file");

  std::string foreign;
  Result<bool> has_foreign = holds_foreign_byte(index.file, foreign);
  if (!has_foreign.ok()) return has_foreign.error();
  if (has_foreign.value()) return ReadError{1, "not a help file: " + foreign};

  Result<RecordLikeLines> record_like = read_record_like_lines(index.file);
  if (!record_like.ok()) return record_like.error();
  RecordLikeLines& lines = record_like.value();
  std::int64_t record_like_count = static_cast<std::int64_t>(lines.records.size());
  Result<PieceScan> scanned = scan_pieces(index.file, record_like_count);
  if (!scanned.ok()) return scanned.error();
  const PieceScan& scan = scanned.value();
  std::optional<std::int64_t> length = index_length(scan, record_like_count);
  if (!length) return not_a_help_file(record_like_count);

  std::int64_t records = *length;
  lines.records.resize(static_cast<std::size_t>(records));
  index.records = std::move(lines.records);
  index.record_like_body_lines = record_like_count - records;
  std::int64_t index_pieces = scan.pieces_before[records + 1];
  index.last_line = records + scan.pieces - index_pieces;

  auto first_body_label =
      std::find_if(scan.labels.begin(), scan.labels.end(),
                   [records](const ScannedLabel& label) { return label.line > records; });
  for (auto label = first_body_label; label != scan.labels.end(); ++label) {
    index.labels.push_back({label->name, records + label->piece - index_pieces, 0, 0});
  }
  for (std::size_t i = 0; i < index.labels.size(); ++i) {
    std::int64_t next =
        i + 1 < index.labels.size() ? index.labels[i + 1].line : index.last_line + 1;
    index.labels[i].body_lines = next - index.labels[i].line - 1;
  }
  std::uint64_t body_offset = records == 0 ? 0 : lines.ends[records - 1];
  if (!index.labels.empty() && !locate_labels(index.file, body_offset, records + 1,
                                              &*first_body_label, index.labels)) {
    return file_error(kCannotRead);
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

std::string quoted_name(std::string_view name) {
  std::string text;
  text.reserve(name.size() + 2);
  text += '\'';
  text += name;
  text += '\'';
  return text;
}

const HelpRecord* find_record(const HelpIndex& index, std::string_view name) {
  for (const HelpRecord& record : index.records) {
    if (record.name == name) return &record;
  }
  return nullptr;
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

Result<std::vector<std::string>> read_block(const HelpIndex& index,
                                            const HelpRecord& record) {
  if (std::optional<std::string> problem = record_problem(index, record)) {
    return ReadError{record.line, std::move(*problem)};
  }
  const BodyLabel& label = index.labels[*record.label];
  FileHandle reader = duplicate(index.file);
  if (!reader.is_open() || !seek_to(reader, label.offset)) return file_error(kCannotRead);
  HelpSource source = HelpSource::over(std::move(reader));
  ReadError changed{0, "has changed since it was opened"};
  LineBuffer piece;
  NameBuffer name;
  if (!source.read_piece(piece) || !is_label_line(piece) ||
      label_name_of(piece, name) != record.name) {
    return source.read_failed() ? file_error(kCannotRead) : changed;
  }
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(record.count));
  for (std::int64_t i = 0; i < record.count; ++i) {
    if (!source.read_piece(piece) || is_label_line(piece)) {
      return source.read_failed() ? file_error(kCannotRead) : changed;
    }
    lines.emplace_back(piece_text(piece));
  }
  return lines;
}

}  // namespace quendral
