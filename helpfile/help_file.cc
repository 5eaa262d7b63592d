#include "helpfile/help_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <new>

namespace quendral {

namespace {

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

// Before the first byte goes to the file: a file written in place is
// emptied only now, so that every failure known before leaves it whole.
bool begin_writing(HelpFile& help) {
  if (help.write_failed) return false;
  if (help.replacement.begin_writing()) return true;
  fail_write(help);
  return false;
}

void write_out(HelpFile& help) {
  if (help.held > 0 && begin_writing(help) &&
      !write_all(help.file, help.hold.get(), help.hold_end)) {
    fail_write(help);
  }
  help.held = 0;
  help.hold_end = 0;
}

void write_bytes(HelpFile& help, const char* bytes, std::size_t size) {
  if (help.write_failed || size == 0) return;
  if (!has_hold(help)) {
    for (std::size_t i = 0; i < size && begin_writing(help); ++i) {
      char pair[2];
      char* end = put_crlf(help.line_ends, pair, bytes + i, 1);
      if (!write_all(help.file, pair, end - pair)) fail_write(help);
    }
    return;
  }
  while (size > 0) {
    if (help.held == help.hold_size) write_out(help);
    std::size_t count = std::min(size, help.hold_size - help.held);
    char* end = put_crlf(help.line_ends, help.hold.get() + help.hold_end, bytes, count);
    help.hold_end = static_cast<std::size_t>(end - help.hold.get());
    help.held += count;
    bytes += count;
    size -= count;
  }
}

}  // namespace

Opened<HelpFile> open_help_file(const std::string& name,
                                const std::optional<FileIdentity>& keep,
                                std::size_t hold_size) {
  Opened<FileHandle> existing = open_for_update(name);
  if (!existing && !existing.failure().no_such_file()) return existing.failure();
  std::optional<ReplacementStart> start;
  if (existing) {
    FileHandle& file = *existing;
    std::optional<FileStatus> status = status_of(file);
    if (!status) return OpenFailure::from_system();
    if (keep && status->identity == *keep)
      return OpenFailure::refused("it is the help source");
    if (status->kind == FileKind::character_device)
      return help_file_on(std::move(file), hold_size);
    if (status->kind != FileKind::regular) {
      return OpenFailure::refused("neither a regular file nor a device");
    }
    // Root may open a file that nobody may write; a file marked so is kept.
    if (!status->any_write_permission) return OpenFailure::refused("no write permission");
    start = start_replacing(name, std::move(file));
  } else {
    start = start_creating(name);
  }
  if (!start) return OpenFailure::from_system();
  std::optional<FileStatus> written = status_of(start->file);
  if (!written) return OpenFailure::from_system();
  HelpFile help;
  help.hold_size = hold_size;
  help.file = std::move(start->file);
  help.is_regular = true;
  help.identity = written->identity;
  help.replacement = std::move(start->replacement);
  return help;
}

HelpFile help_file_on(FileHandle file, std::size_t hold_size) {
  HelpFile help;
  help.file = std::move(file);
  help.hold_size = hold_size;
  return help;
}

void fail_write(HelpFile& help) {
  help.write_failed = true;
  help.write_error = errno != 0 ? errno : EIO;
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

void write_out_held(HelpFile& help) {
  // Bytes follow by another way: the file must be ready for them.
  if (begin_writing(help)) write_out(help);
}

void write_as_is(HelpFile& help, const char* bytes, std::size_t size) {
  write_out_held(help);
  if (help.write_failed || size == 0) return;
  if (!write_all(help.file, bytes, size)) fail_write(help);
}

bool writes_to_temporary_file(const HelpFile& help) {
  return help.is_regular && help.replacement.pending() && !help.replacement.in_place();
}

bool start_over(HelpFile& help) {
  help.held = 0;
  help.hold_end = 0;
  if (help.write_failed) return false;
  if (!cut_to_empty(help.file) || !seek_to_start(help.file)) fail_write(help);
  return !help.write_failed;
}

bool close_help_file(HelpFile& help) {
  write_out(help);
  help.hold.reset();
  if (!help.is_regular || help.write_failed) {
    if (!help.file.close() && !help.write_failed) fail_write(help);
    return !help.write_failed;
  }
  if (!help.replacement.commit(help.file)) fail_write(help);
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
