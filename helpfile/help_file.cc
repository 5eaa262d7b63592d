#include "helpfile/help_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <iterator>
#include <new>

#include "platform/byte_mask.h"

namespace quendral {

namespace {

// Line feed as it stands in the help file.
constexpr char kLineEnd[] = {kCarriageReturn, kLineFeed};

// Copies `size` bytes to `out` with each line feed as CR LF, a run between
// line feeds at a time; returns the end of what it wrote.
char* put_translated(char* out, const char* bytes, std::size_t size) {
  const char* end = bytes + size;
  while (bytes < end) {
    const char* line_feed =
        static_cast<const char*>(std::memchr(bytes, kLineFeed, end - bytes));
    const char* run_end = line_feed ? line_feed : end;
    out = std::copy(bytes, run_end, out);
    bytes = run_end;
    if (line_feed) {
      out = std::copy(std::begin(kLineEnd), std::end(kLineEnd), out);
      ++bytes;
    }
  }
  return out;
}

// Copies a run with the source's own line ends to `out`, a line feed alone
// as CR LF and the rest as it is; returns the end of what it wrote and adds
// the run's line feeds to `line_feeds`. Text with CR LF line ends, the
// common case, is copied in one go: only line feeds without their CR split
// the copy.
char* put_line_ends(char* out, std::string_view run, std::size_t& line_feeds) {
  const char* copied = run.data();
  auto copy_to = [&](const char* line_feed) {
    out = std::copy(copied, line_feed, out);
    out = std::copy(std::begin(kLineEnd), std::end(kLineEnd), out);
    copied = line_feed + 1;
  };
  const char* at = run.data();
  const char* end = at + run.size();
  // The CR that stands just before a mask's first byte, as bit 0.
  std::uint64_t carried_cr = 0;
  for (; static_cast<std::size_t>(end - at) >= kMaskBytes; at += kMaskBytes) {
    std::uint64_t lfs = byte_mask(at, kLineFeed);
    std::uint64_t crs = byte_mask(at, kCarriageReturn);
    line_feeds += static_cast<std::size_t>(count_bits(lfs));
    std::uint64_t lone = lfs & ~(crs << 1 | carried_cr);
    carried_cr = crs >> (kMaskBytes - 1);
    for (; lone != 0; lone &= lone - 1) copy_to(at + std::countr_zero(lone));
  }
  for (; at < end; ++at) {
    if (*at != kLineFeed) continue;
    ++line_feeds;
    if (at == run.data() || at[-1] != kCarriageReturn) copy_to(at);
  }
  return std::copy(copied, end, out);
}

// Takes the holding area at the first byte written. False when there is
// none to be had: every byte then goes straight to the file.
bool has_hold(HelpFile& help) {
  if (!help.hold) {
    // Room for every held byte to be a line feed.
    help.hold.reset(new (std::nothrow) char[2 * help.hold_size]);
    if (!help.hold) help.hold_size = 0;
  }
  return help.hold_size > 0;
}

void write_out(HelpFile& help) {
  if (help.held > 0 && !help.write_failed &&
      !write_all(help.file, help.hold.get(), help.hold_end)) {
    help.write_failed = true;
  }
  help.held = 0;
  help.hold_end = 0;
}

void write_bytes(HelpFile& help, const char* bytes, std::size_t size) {
  if (help.write_failed || size == 0) return;
  if (!has_hold(help)) {
    for (std::size_t i = 0; i < size && !help.write_failed; ++i) {
      char pair[2];
      char* end = put_translated(pair, bytes + i, 1);
      if (!write_all(help.file, pair, end - pair)) help.write_failed = true;
    }
    return;
  }
  while (size > 0) {
    if (help.held == help.hold_size) write_out(help);
    std::size_t count = std::min(size, help.hold_size - help.held);
    char* end = put_translated(help.hold.get() + help.hold_end, bytes, count);
    help.hold_end = static_cast<std::size_t>(end - help.hold.get());
    help.held += count;
    bytes += count;
    size -= count;
  }
}

}  // namespace

std::optional<HelpFile> open_help_file(const std::string& name,
                                       const std::optional<FileIdentity>& keep,
                                       std::size_t hold_size) {
  bool no_such_file = false;
  FileHandle file = open_for_update(name, no_such_file);
  std::optional<ReplacementStart> start;
  if (file.is_open()) {
    std::optional<FileStatus> status = status_of(file);
    if (!status || (keep && status->identity == *keep)) return std::nullopt;
    if (status->kind == FileKind::character_device) {
      HelpFile help;
      help.hold_size = hold_size;
      help.file = std::move(file);
      return help;
    }
    // Root may open a file that nobody may write; a file marked so is kept.
    if (status->kind != FileKind::regular || !status->any_write_permission) {
      return std::nullopt;
    }
    start = start_replacing(name, std::move(file));
  } else if (no_such_file) {
    start = start_creating(name);
  }
  if (!start) return std::nullopt;
  std::optional<FileStatus> written = status_of(start->file);
  if (!written) return std::nullopt;
  HelpFile help;
  help.hold_size = hold_size;
  help.file = std::move(start->file);
  help.is_regular = true;
  help.path = resolved_path(name).value_or(name);
  help.identity = written->identity;
  help.replacement = std::move(start->replacement);
  return help;
}

void write_record(HelpFile& help, const IndexRecord& record) {
  std::array<char, kRecordNameMax + kRecordTailMax> line;
  // A name is a label name, but a record made by hand may hold anything.
  if (record.name.size() > kRecordNameMax) {
    std::string longer(record.name.size() + kRecordTailMax, '\0');
    char* end = format_record(record, longer.data());
    write_bytes(help, longer.data(), static_cast<std::size_t>(end - longer.data()));
    return;
  }
  char* end = format_record(record, line.data());
  write_bytes(help, line.data(), static_cast<std::size_t>(end - line.data()));
}

void write_piece(HelpFile& help, std::string_view text) {
  write_bytes(help, text.data(), text.size());
}

void write_text_run(HelpFile& help, std::string_view run) {
  if (help.write_failed || run.empty()) return;
  if (!has_hold(help)) {
    // A byte at a time as text: the CR of a pair is dropped, and its line
    // feed comes out as CR LF all the same.
    for (std::size_t i = 0; i < run.size(); ++i) {
      bool pair =
          run[i] == kCarriageReturn && i + 1 < run.size() && run[i + 1] == kLineFeed;
      if (!pair) write_bytes(help, &run[i], 1);
    }
    return;
  }
  while (!run.empty()) {
    if (help.held == help.hold_size) write_out(help);
    // At most as many bytes as there is room for text; the CR of a pair is
    // no text byte, so a pair cut in two is taken whole.
    std::size_t take = std::min(run.size(), help.hold_size - help.held);
    if (take < run.size() && run[take - 1] == kCarriageReturn && run[take] == kLineFeed) {
      ++take;
    }
    char* start = help.hold.get() + help.hold_end;
    std::size_t line_feeds = 0;
    char* end = put_line_ends(start, run.substr(0, take), line_feeds);
    help.hold_end = static_cast<std::size_t>(end - help.hold.get());
    // Each line feed stands as two bytes now, and counts once as text.
    help.held += static_cast<std::size_t>(end - start) - line_feeds;
    run.remove_prefix(take);
  }
}

bool close_help_file(HelpFile& help) {
  write_out(help);
  help.hold.reset();
  if (!help.is_regular || help.write_failed) {
    if (!help.file.close()) help.write_failed = true;
    return !help.write_failed;
  }
  if (!help.replacement.commit(help.file)) help.write_failed = true;
  return !help.write_failed;
}

void discard_help_file(HelpFile& help) {
  help.hold.reset();
  help.held = 0;
  help.hold_end = 0;
  help.file.close();
  help.replacement.discard();
}

}  // namespace quendral
