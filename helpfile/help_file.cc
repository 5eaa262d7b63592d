#include "helpfile/help_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <new>

namespace quendral {

namespace {

// Line feed as it stands in the help file.
constexpr char kLineEnd[] = {kCarriageReturn, kLineFeed};

// Hands bytes to the file with each line feed as CR LF, through `scratch`,
// which has room for twice `size` bytes.
bool write_translated(const FileHandle& file, const char* bytes, std::size_t size,
                      char* scratch) {
  std::size_t out = 0;
  const char* end = bytes + size;
  while (bytes < end) {
    const char* line_feed =
        static_cast<const char*>(std::memchr(bytes, kLineFeed, end - bytes));
    const char* run_end = line_feed ? line_feed : end;
    std::memcpy(scratch + out, bytes, run_end - bytes);
    out += run_end - bytes;
    bytes = run_end;
    if (line_feed) {
      std::memcpy(scratch + out, kLineEnd, sizeof kLineEnd);
      out += sizeof kLineEnd;
      ++bytes;
    }
  }
  return write_all(file, scratch, out);
}

void write_out(HelpFile& help) {
  if (help.held > 0 && !help.write_failed &&
      !write_translated(help.file, help.hold.get(), help.held, help.translated.get())) {
    help.write_failed = true;
  }
  help.held = 0;
}

bool take_holding_area(HelpFile& help) {
  help.hold.reset(new (std::nothrow) char[help.hold_size]);
  help.translated.reset(new (std::nothrow) char[2 * help.hold_size]);
  if (help.hold && help.translated) return true;
  help.hold.reset();
  help.translated.reset();
  return false;
}

void write_bytes(HelpFile& help, const char* bytes, std::size_t size) {
  if (help.write_failed || size == 0) return;
  if (!help.hold && !take_holding_area(help)) {
    // No memory for the holding area: straight to the file, a byte at a time.
    help.hold_size = 0;
  }
  if (help.hold_size == 0) {
    for (std::size_t i = 0; i < size && !help.write_failed; ++i) {
      char pair[2];
      if (!write_translated(help.file, bytes + i, 1, pair)) help.write_failed = true;
    }
    return;
  }
  while (size > 0) {
    if (help.held == help.hold_size) write_out(help);
    std::size_t count = std::min(size, help.hold_size - help.held);
    std::memcpy(help.hold.get() + help.held, bytes, count);
    help.held += count;
    bytes += count;
    size -= count;
  }
}

// Right-justifies `value` in a field of kRecordNumberWidth; a longer number
// widens the field.
char* put_number(char* out, std::int64_t value) {
  std::array<char, 24> digits;
  char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  std::size_t length = static_cast<std::size_t>(end - digits.data());
  if (length < kRecordNumberWidth) {
    out = std::fill_n(out, kRecordNumberWidth - length, ' ');
  }
  return std::copy(digits.data(), end, out);
}

}  // namespace

std::optional<HelpFile> open_help_file(const std::string& name,
                                       const std::optional<FileIdentity>& keep,
                                       std::size_t hold_size) {
  bool no_such_file = false;
  FileHandle file = open_for_update(name, no_such_file);
  bool created = false;
  if (!file.is_open()) {
    if (!no_such_file) return std::nullopt;
    file = create_file(name);
    if (!file.is_open()) return std::nullopt;
    created = true;
  }
  std::optional<FileStatus> status = status_of(file);
  if (!status || (keep && status->identity == *keep)) return std::nullopt;
  HelpFile help;
  help.hold_size = hold_size;
  if (status->kind == FileKind::character_device) {
    help.file = std::move(file);
    return help;
  }
  // Root may open a file that nobody may write; a file marked so is kept.
  if (status->kind != FileKind::regular || !status->any_write_permission) {
    return std::nullopt;
  }
  if (!created && !cut_to_empty(file)) return std::nullopt;
  help.file = std::move(file);
  help.is_regular = true;
  return help;
}

bool names_file(const std::string& name, const FileIdentity& identity) {
  std::optional<FileStatus> status = status_of(name);
  return status && status->identity == identity;
}

void write_record(HelpFile& help, const IndexRecord& record) {
  static constexpr char kLead[] = {'+', ' '};
  write_bytes(help, kLead, sizeof kLead);
  write_bytes(help, record.name.data(), record.name.size());
  // Padding of the name column, then "  start  count" and the line feed.
  std::array<char, kRecordNameWidth + 2 * (2 + 20) + 1> rest;
  char* out = rest.data();
  if (record.name.size() < kRecordNameWidth) {
    out = std::fill_n(out, kRecordNameWidth - record.name.size(), ' ');
  }
  out = std::fill_n(out, 2, ' ');
  out = put_number(out, record.start);
  out = std::fill_n(out, 2, ' ');
  out = put_number(out, record.count);
  *out++ = kLineFeed;
  write_bytes(help, rest.data(), static_cast<std::size_t>(out - rest.data()));
}

void write_piece(HelpFile& help, std::string_view text) {
  write_bytes(help, text.data(), text.size());
}

bool close_help_file(HelpFile& help) {
  write_out(help);
  help.hold.reset();
  help.translated.reset();
  if (!help.file.close()) help.write_failed = true;
  return !help.write_failed;
}

}  // namespace quendral
