#include "helpreader/source_back.h"

#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "helpfile/census.h"
#include "helpfile/format.h"
#include "helpsource/byte_source.h"
#include "helpsource/help_source.h"
#include "helpsource/label.h"
#include "platform/dos_text.h"
#include "platform/file.h"
#include "platform/opened.h"

namespace quendral {

namespace {

// The largest help file with blocks: a full index of the longest records the
// tool writes, then every body line a whole piece with its CR.
constexpr std::uint64_t kRecordBytesMax = kRecordNameMax + kRecordTailMax + 1;
constexpr std::uint64_t kHelpFileBytesMax =
    static_cast<std::uint64_t>(kIndexRecordsMax) * kRecordBytesMax +
    static_cast<std::uint64_t>(kBlockLineMax) * (kPieceMax + 1);
// How much of the file is read at once.
constexpr std::size_t kReadSize = std::size_t{64} * 1024;
// Text of no block may have any number of pieces.
constexpr std::int64_t kAnyPieces = std::numeric_limits<std::int64_t>::max();
// How many steps the search for the cuts may take, in all. Sources that were
// written take far fewer; a file made to make the search slow meets this
// bound instead, in well under a second, and gets its body back as it is.
constexpr std::uint64_t kSearchStepsMax = 20'000'000;
// A NUL ends a piece's text; the line feed after it ends the piece. A text
// one byte short of a piece needs only the NUL, which fills the piece.
constexpr std::string_view kCut{"\0\r\n", 3};
constexpr std::string_view kCutFillingPiece{"\0", 1};

// The body's text as the tool read its source (each CR LF a line feed), and
// where its tildes stand.
struct Text {
  std::string_view bytes;
  std::vector<std::size_t> tildes;
};

// The ends a piece can have, both included.
struct Ends {
  std::size_t first = 0;
  std::size_t last = 0;
};

// Where a piece can end at the latest: after a line feed, or kPieceMax bytes
// on, or at the end of the text.
std::size_t reach(std::string_view text, std::size_t from) {
  std::string_view ahead = text.substr(from, kPieceMax);
  std::size_t line_feed = ahead.find(kLineFeed);
  return from + (line_feed == std::string_view::npos ? ahead.size() : line_feed + 1);
}

// The ends a piece that follows a piece ending at `end` can have.
Ends after(std::string_view text, std::size_t end) { return {end + 1, reach(text, end)}; }

// The latest of `ends` where the next piece is no label line.
std::optional<std::size_t> latest_plain_end(std::string_view text, Ends ends) {
  for (std::size_t end = ends.last; end >= ends.first; --end) {
    if (end == text.size() || text[end] != kTilde) return end;
  }
  return std::nullopt;
}

// The ends a label piece at `at` can have and still give `name`, the first
// word after its tilde.
std::optional<Ends> label_ends(std::string_view text, std::size_t at,
                               std::string_view name) {
  if (at >= text.size() || text[at] != kTilde) return std::nullopt;
  std::size_t limit = reach(text, at);
  std::size_t word = at + 1;
  while (word < limit && is_white_space(text[word])) ++word;
  if (name.empty()) return Ends{at + 1, word};
  std::size_t name_end = word + name.size();
  if (name_end > limit || text.substr(word, name.size()) != name) return std::nullopt;
  // A longer word is cut right behind the name.
  if (name_end < limit && !is_white_space(text[name_end]))
    return Ends{name_end, name_end};
  return Ends{name_end, limit};
}

// A tilde or the end of the text, and the fewest pieces that reach it.
struct Reached {
  std::size_t at = 0;
  std::int64_t pieces = 0;
};

// Where earlier walks of the same block ended a piece, with the fewest
// pieces: a walk that ends one there with no fewer finds nothing new.
using Landings = std::unordered_map<std::size_t, std::int64_t>;

// Pieces from the first one's `first` ends on, each ending as late as it can
// without the next being a label line. No other reading ends any piece
// later, so each tilde and the end of the text within `budget` pieces are
// found with the fewest pieces that reach them.
std::vector<Reached> walk(const Text& text, Ends first, std::int64_t budget,
                          Landings& landed, std::uint64_t& steps_left) {
  std::vector<Reached> reached;
  auto tilde = std::lower_bound(text.tildes.begin(), text.tildes.end(), first.first);
  Ends ends = first;
  for (std::int64_t pieces = 1; pieces <= budget && steps_left > 0; ++pieces) {
    --steps_left;
    for (; tilde != text.tildes.end() && *tilde <= ends.last && steps_left > 0; ++tilde) {
      --steps_left;
      reached.push_back({*tilde, pieces});
    }
    if (ends.last == text.bytes.size()) {
      reached.push_back({ends.last, pieces});
      break;
    }
    std::optional<std::size_t> end = latest_plain_end(text.bytes, ends);
    if (!end) break;
    auto [landing, fresh] = landed.try_emplace(*end, pieces);
    if (!fresh && landing->second <= pieces) break;
    landing->second = pieces;
    ends = after(text.bytes, *end);
  }
  return reached;
}

std::vector<Reached> walk_from_start(const Text& text, std::int64_t budget,
                                     std::uint64_t& steps_left) {
  if (text.bytes.empty() || text.bytes[0] == kTilde) return {{0, 0}};
  Landings landed;
  return walk(text, {1, reach(text.bytes, 0)}, budget, landed, steps_left);
}

// The ends of the pieces that walk takes to `target`.
std::vector<std::size_t> piece_ends(const Text& text, Ends first, std::size_t target) {
  std::vector<std::size_t> ends;
  for (Ends next = first; target > next.last;) {
    ends.push_back(*latest_plain_end(text.bytes, next));
    next = after(text.bytes, ends.back());
  }
  ends.push_back(target);
  return ends;
}

void append_text(std::string& out, std::string_view text) {
  for (char c : text) {
    if (c == kLineFeed) out += kCarriageReturn;
    out += c;
  }
}

// Pieces from `from` to each of `ends`, then `empty` pieces of no text. A
// piece that ends neither at a line feed nor full, nor the last of all, gets
// its NUL.
void append_pieces(std::string& out, std::string_view text, std::size_t from,
                   const std::vector<std::size_t>& ends, std::int64_t empty) {
  for (std::size_t end : ends) {
    append_text(out, text.substr(from, end - from));
    bool followed = end < text.size() || empty > 0;
    bool ended = end > from && text[end - 1] == kLineFeed;
    if (followed && !ended && end - from < kPieceMax) {
      out += end - from == kPieceMax - 1 ? kCutFillingPiece : kCut;
    }
    from = end;
  }
  for (std::int64_t i = 0; i < empty; ++i) out += kCut;
}

// The help source for this index length, with its records; nothing when no
// reading of the text gives them.
std::optional<std::string> source_for(const Text& text,
                                      const std::vector<IndexRecord>& records,
                                      std::uint64_t& steps_left) {
  const auto length = static_cast<std::int64_t>(records.size());
  std::string out;
  if (records.empty()) {
    if (text.bytes.empty()) return out;
    std::vector<Reached> reached = walk_from_start(text, kAnyPieces, steps_left);
    if (reached.empty() || reached.back().at != text.bytes.size()) return std::nullopt;
    append_pieces(out, text.bytes, 0,
                  piece_ends(text, {1, reach(text.bytes, 0)}, text.bytes.size()), 0);
    return out;
  }
  // The piece of each label line, from 1; records chain one block to the next.
  std::vector<std::int64_t> position;
  for (const IndexRecord& record : records) {
    position.push_back(record.start - 1 - length);
    if (position.back() < 1) return std::nullopt;
    if (position.size() > 1 && position.back() != position[position.size() - 2] +
                                                      records[position.size() - 2].count +
                                                      1) {
      return std::nullopt;
    }
  }

  // The last tilde each label line can stand on and leave tildes for the
  // label lines after it: a bound that keeps the places below few.
  std::vector<std::size_t> latest(records.size());
  std::size_t tildes_left = text.tildes.size();
  for (std::size_t j = records.size(); j-- > 0;) {
    while (tildes_left > 0 &&
           !label_ends(text.bytes, text.tildes[tildes_left - 1], records[j].name)) {
      --tildes_left;
    }
    if (tildes_left == 0) return std::nullopt;
    latest[j] = text.tildes[--tildes_left];
  }
  auto can_stand = [&](std::size_t j, std::size_t at) {
    return at <= latest[j] && label_ends(text.bytes, at, records[j].name);
  };

  // Where each label line can stand, with where the one before it stood.
  std::vector<std::map<std::size_t, std::size_t>> places(records.size());
  for (const Reached& r : walk_from_start(text, position[0] - 1, steps_left)) {
    if (can_stand(0, r.at)) places[0].emplace(r.at, 0);
  }
  std::optional<std::size_t> last_place;
  Landings landed;
  for (std::size_t j = 0; j < records.size() && !last_place; ++j) {
    landed.clear();
    for (const auto& [at, before] : places[j]) {
      std::vector<Reached> reached =
          walk(text, *label_ends(text.bytes, at, records[j].name), records[j].count + 1,
               landed, steps_left);
      if (j + 1 == records.size()) {
        if (!reached.empty() && reached.back().at == text.bytes.size()) {
          last_place = at;
          break;
        }
        continue;
      }
      for (const Reached& r : reached) {
        if (can_stand(j + 1, r.at)) places[j + 1].emplace(r.at, at);
      }
    }
  }
  if (!last_place || steps_left == 0) return std::nullopt;

  std::vector<std::size_t> at(records.size());
  at.back() = *last_place;
  for (std::size_t j = records.size() - 1; j > 0; --j) at[j - 1] = places[j].at(at[j]);

  std::vector<std::size_t> ends;
  if (at[0] > 0) ends = piece_ends(text, {1, reach(text.bytes, 0)}, at[0]);
  append_pieces(out, text.bytes, 0, ends,
                position[0] - 1 - static_cast<std::int64_t>(ends.size()));
  for (std::size_t j = 0; j < records.size(); ++j) {
    std::size_t to = j + 1 < records.size() ? at[j + 1] : text.bytes.size();
    ends = piece_ends(text, *label_ends(text.bytes, at[j], records[j].name), to);
    append_pieces(out, text.bytes, at[j], ends,
                  records[j].count + 1 - static_cast<std::int64_t>(ends.size()));
  }
  return out;
}

// The help file's bytes, compared piece by piece with what a build makes:
// held in memory, or read from the file as they are wanted.
class HelpBytes {
 public:
  explicit HelpBytes(std::string_view held) : held_(held) {}
  // Read from the file's first byte on, wherever another reader sharing its
  // position leaves it.
  explicit HelpBytes(FileHandle file)
      : file_(FileBytes{std::move(file), 0}),
        chunk_(std::make_unique<char[]>(kReadSize)) {}

  // Whether the next bytes are these; false for good after a difference.
  bool take(std::string_view bytes) {
    while (same_ && !bytes.empty()) {
      if (held_.empty() && !refill()) return same_ = false;
      std::size_t size = std::min(bytes.size(), held_.size());
      same_ = bytes.substr(0, size) == held_.substr(0, size);
      bytes.remove_prefix(size);
      held_.remove_prefix(size);
    }
    return same_;
  }
  // Whether every byte has been taken, and nothing differed.
  bool all_taken() { return same_ && held_.empty() && !refill(); }
  // Why the file could not be read, empty when it could.
  const std::string& failure() const { return failure_; }

 private:
  bool refill() {
    if (!file_of(file_)->is_open()) return false;
    long got = read_bytes(file_, chunk_.get(), kReadSize);
    if (got < 0) failure_ = last_failure_reason();
    if (got <= 0) return false;
    held_ = std::string_view(chunk_.get(), static_cast<std::size_t>(got));
    return true;
  }

  std::string_view held_;
  ByteSource file_;
  std::unique_ptr<char[]> chunk_;
  bool same_ = true;
  std::string failure_;
};

// Whether a build of `source` makes exactly the expected bytes: the census
// and the records as the tool writes them, then every piece, each line feed
// as CR LF.
bool builds_exactly(HelpSource& source, HelpBytes& expected) {
  Census census = count_labels(source);
  if (source.read_failed() || !census.fits) return false;
  std::string line;
  for (const KeptBlock& block : census.blocks) {
    IndexRecord record = record_of(census, block);
    std::string formatted(record.name.size() + kRecordTailMax, '\0');
    formatted.resize(static_cast<std::size_t>(format_record(record, formatted.data()) -
                                              formatted.data()));
    line.clear();
    append_text(line, formatted);
    if (!expected.take(line)) return false;
  }
  source.rewind();
  std::string_view text;
  while (source.read_piece_text(text)) {
    line.clear();
    append_text(line, text);
    if (!expected.take(line)) return false;
  }
  return !source.read_failed() && expected.all_taken();
}

bool rebuilds(const std::string& source, std::string_view help) {
  HelpSource reader = HelpSource::over(MemoryBytes{source});
  HelpBytes expected(help);
  return builds_exactly(reader, expected);
}

Result<std::string> read_whole(const FileHandle& file) {
  std::string bytes;
  std::unique_ptr<char[]> chunk = std::make_unique<char[]>(kReadSize);
  while (bytes.size() <= kHelpFileBytesMax) {
    long got = read_some(file, chunk.get(), kReadSize);
    if (got < 0) return file_error(Status::last_system_error(Operation::read));
    if (got == 0) break;
    bytes.append(chunk.get(), static_cast<std::size_t>(got));
  }
  return bytes;
}

}  // namespace

bool index_describes_body(const HelpIndex& index) {
  if (index.records.size() != index.labels.size()) return false;
  for (std::size_t j = 0; j < index.records.size(); ++j) {
    const HelpRecord& record = index.records[j];
    if (record.label != j || record_problem(index, record)) return false;
  }
  return true;
}

Result<bool> rebuilds_itself(const std::string& path) {
  FileHandle file = open_for_reading(path);
  if (!file.is_open()) return file_error(Status::last_system_error(Operation::open));
  return rebuilds_itself(file);
}

Result<bool> rebuilds_itself(const FileHandle& file) {
  // Two readers of one open file, each keeping its own place.
  FileHandle source_file = duplicate(file);
  FileHandle help_file = duplicate(file);
  if (!source_file.is_open() || !help_file.is_open()) {
    return file_error(Status::last_system_error(Operation::read));
  }
  HelpSource source = HelpSource::over(FileBytes{std::move(source_file), 0});
  HelpBytes expected(std::move(help_file));
  bool same = builds_exactly(source, expected);
  if (source.read_failed()) {
    return file_error(Status::system(Operation::read, source.read_error()));
  }
  if (!expected.failure().empty()) {
    return file_error(Operation::read, expected.failure());
  }
  return same;
}

Result<std::optional<std::string>> rebuilding_source(const std::string& path) {
  FileHandle file = open_for_reading(path);
  if (!file.is_open()) return file_error(Status::last_system_error(Operation::open));
  return rebuilding_source(file);
}

Result<std::optional<std::string>> rebuilding_source(const FileHandle& handle) {
  Result<std::string> read = read_whole(handle);
  if (!read.ok()) return read.error();
  const std::string& file = read.value();
  if (file.size() > kHelpFileBytesMax ||
      file.find_first_of(std::string_view("\0\x1a", 2)) != std::string::npos) {
    return std::optional<std::string>();
  }

  // The leading lines that are records as the tool writes them, and the text
  // of the file as the tool would read it as a source, each record a line.
  std::vector<IndexRecord> records;
  std::vector<std::size_t> line_starts{0};  // in the text, of line 1, 2, ...
  std::string text;
  text.reserve(file.size());
  std::size_t at = 0;
  while (static_cast<std::int64_t>(records.size()) < kIndexRecordsMax) {
    std::size_t line_feed = file.find(kLineFeed, at);
    if (line_feed == std::string::npos) break;
    std::string_view line(file.data() + at, line_feed - at);
    if (!is_record_as_written(line)) break;
    records.push_back(*parse_record_line(line));
    at = line_feed + 1;
  }
  for (std::size_t i = 0; i < file.size(); ++i) {
    if (file[i] == kCarriageReturn && i + 1 < file.size() && file[i + 1] == kLineFeed) {
      continue;
    }
    text += file[i];
    if (file[i] == kLineFeed && line_starts.size() <= records.size()) {
      line_starts.push_back(text.size());
    }
  }

  // Records beyond the first that do not follow on from the one before are
  // body text that only looks like records.
  std::size_t chained = records.empty() ? 0 : 1;
  while (chained < records.size() &&
         records[chained].start ==
             records[chained - 1].start + records[chained - 1].count + 1) {
    ++chained;
  }
  std::vector<std::size_t> lengths;
  for (std::size_t k = chained;
       k > 0 && chained - k < static_cast<std::size_t>(kIndexLengthsTried); --k) {
    lengths.push_back(k);
  }
  lengths.push_back(0);
  std::uint64_t steps_left = kSearchStepsMax;
  for (std::size_t length : lengths) {
    Text body{std::string_view(text).substr(line_starts[length]), {}};
    for (std::size_t i = 0; i < body.bytes.size(); ++i) {
      if (body.bytes[i] == kTilde) body.tildes.push_back(i);
    }
    std::vector<IndexRecord> index(records.begin(),
                                   records.begin() + static_cast<std::ptrdiff_t>(length));
    std::optional<std::string> source = source_for(body, index, steps_left);
    if (source && rebuilds(*source, file)) return source;
  }
  return std::optional<std::string>();
}

Result<SourceFound> find_source(const std::string& path, const Result<HelpIndex>& index,
                                std::optional<std::string>& cut) {
  FileHandle file = open_for_reading(path);
  if (!file.is_open()) return file_error(Status::last_system_error(Operation::open));
  return find_source(file, index.ok() ? &index.value() : nullptr, cut);
}

Result<SourceFound> find_source(const FileHandle& file, const HelpIndex* index,
                                std::optional<std::string>& cut) {
  if (index != nullptr && index->records.empty()) {
    Result<bool> itself = rebuilds_itself(file);
    if (!itself.ok()) return itself.error();
    if (itself.value()) return SourceFound::body;
  }
  if (!seek_to_start(file)) return file_error(Status::last_system_error(Operation::read));
  Result<std::optional<std::string>> built = rebuilding_source(file);
  if (!built.ok()) return built.error();
  cut = std::move(built.value());
  return cut ? SourceFound::cut : SourceFound::none;
}

}  // namespace quendral
