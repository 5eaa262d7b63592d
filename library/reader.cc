// The C interface of libquendral over the help reader. Every entry point
// turns what the reader reports into a status and an optional error object,
// and no exception leaves it.
#include "quendral/reader.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "helpfile/format.h"
#include "helpreader/check.h"
#include "helpreader/help_reader.h"
#include "helpreader/source_back.h"
#include "platform/file.h"
#include "platform/shown_text.h"

struct quendral_help_file {
  quendral::HelpIndex index;
  // The editor's line of each help file line, read at the first question.
  mutable std::optional<std::vector<std::int64_t>> editor_lines;
};

struct quendral_error {
  quendral_status status = QUENDRAL_OK;
  std::int64_t line = 0;
  std::string message;
};

namespace quendral {
namespace {

static_assert(QUENDRAL_RECORD_NAME_WIDTH == kRecordNameWidth &&
                  QUENDRAL_RECORD_NUMBER_WIDTH == kRecordNumberWidth,
              "the published widths are the index's own");

// How much of the body a source is handed in at once.
constexpr std::size_t kSourceChunk = std::size_t{64} * 1024;

constexpr std::string_view kChangedPrefix = "has changed";
// What --source cannot do, in the words of its failure and of the check's
// warning.
constexpr std::string_view kNoSource = "no help source builds this file byte for byte";

// The reader says what failed in words and at which line; the kind of
// failure follows from both. `at_line` is the kind of a failure at a line.
quendral_status status_of_error(const ReadError& error, quendral_status at_line) {
  if (error.line > 0) return at_line;
  // A name that opens but is no regular file cannot be read as a help file.
  if (error.status.operation() == Operation::open && error.status.system_code() != 0) {
    return QUENDRAL_CANNOT_OPEN;
  }
  std::string_view message = error.message;
  if (message.substr(0, kChangedPrefix.size()) == kChangedPrefix) return QUENDRAL_CHANGED;
  return QUENDRAL_CANNOT_READ;
}

quendral_status report(quendral_error** error, quendral_status status, std::int64_t line,
                       std::string message) {
  if (error != nullptr) {
    *error = nullptr;
    // No memory for the error object: the status alone says it.
    *error = new (std::nothrow) quendral_error{status, line, std::move(message)};
  }
  return status;
}

quendral_status report(quendral_error** error, const ReadError& failure,
                       quendral_status at_line) {
  return report(error, status_of_error(failure, at_line), failure.line, failure.message);
}

quendral_status report_system(quendral_error** error, quendral_status status,
                              std::string_view what, const Status& why) {
  return report(error, status, 0, std::string(what) + ": " + why.reason());
}

quendral_status report_system(quendral_error** error, quendral_status status,
                              std::string_view what) {
  return report_system(error, status, what, Status::last_system_error(Operation::read));
}

// What failed, in the words of every message of the tools.
quendral_status report_system(quendral_error** error, quendral_status status,
                              Operation operation) {
  return report(error, status, 0, failure_text(Status::last_system_error(operation)));
}

// Runs `body`, turning any exception into a status: none may cross into C.
template <typename Body>
quendral_status guarded(quendral_error** error, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    return report(error, QUENDRAL_OUT_OF_MEMORY, 0, "out of memory");
  } catch (const std::exception& failure) {
    return report(error, QUENDRAL_CANNOT_READ, 0, failure.what());
  } catch (...) {
    return report(error, QUENDRAL_CANNOT_READ, 0, "unknown failure");
  }
}

quendral_status opened(Result<HelpIndex> index, quendral_help_file** help,
                       quendral_error** error) {
  if (!index.ok()) return report(error, index.error(), QUENDRAL_NOT_A_HELP_FILE);
  *help = new quendral_help_file{std::move(index.value()), std::nullopt};
  return QUENDRAL_OK;
}

// A file holding `bytes`, read from its start.
FileHandle file_holding(const void* bytes, std::size_t size, quendral_error** error) {
  FileHandle file = anonymous_file();
  if (!file.is_open()) {
    report_system(error, QUENDRAL_CANNOT_READ, "cannot hold the bytes");
    return file;
  }
  if (!write_all(file, static_cast<const char*>(bytes), size) || !seek_to_start(file)) {
    report_system(error, QUENDRAL_CANNOT_READ, "cannot hold the bytes");
    return FileHandle();
  }
  return file;
}

const HelpRecord* record_at(const quendral_help_file* help, std::size_t block) {
  if (help == nullptr || block >= help->index.records.size()) return nullptr;
  return &help->index.records[block];
}

// A line as a terminal may show it: control bytes other than tab, CR and
// line feed as escapes, so that the file cannot drive the terminal. The text
// between those is escaped whole, so that a character of several bytes is
// never cut and a C1 control written in UTF-8 is found.
std::string_view escaped_line(std::string_view line, std::string& shown) {
  constexpr std::string_view kKept = "\t\r\n";
  shown.clear();
  for (std::size_t at = 0; at < line.size();) {
    std::size_t kept = std::min(line.find_first_of(kKept, at), line.size());
    shown += shown_text(line.substr(at, kept - at));
    if (kept < line.size()) shown += line[kept];
    at = kept + 1;
  }
  return shown;
}

// The body byte for byte, from the first byte after the index.
quendral_status write_body(const HelpIndex& index, quendral_text_fn write, void* context,
                           quendral_error** error) {
  FileHandle reader = duplicate(index.file);
  if (!reader.is_open() || !seek_to(reader, index.body_offset)) {
    return report_system(error, QUENDRAL_CANNOT_READ, Operation::read);
  }
  std::unique_ptr<char[]> chunk = std::make_unique<char[]>(kSourceChunk);
  for (;;) {
    long got = read_some(reader, chunk.get(), kSourceChunk);
    if (got < 0) return report_system(error, QUENDRAL_CANNOT_READ, Operation::read);
    if (got == 0) return QUENDRAL_OK;
    if (write(context, chunk.get(), static_cast<std::size_t>(got)) != 0) {
      return report(error, QUENDRAL_STOPPED, 0, "stopped");
    }
  }
}

// The help source that builds the same help file byte for byte, as
// find_source decides: the body itself, or the body with the NUL cuts put
// back. Where none does, the body all the same, and a failure.
quendral_status write_source(FileHandle file, quendral_text_fn write, void* context,
                             quendral_error** error) {
  if (write == nullptr) {
    return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no function to take the source");
  }
  std::optional<FileStatus> status = status_of(file);
  if (!status) return report_system(error, QUENDRAL_CANNOT_READ, Operation::read);
  if (status->kind != FileKind::regular) {
    return report(error, QUENDRAL_CANNOT_READ, 0,
                  failure_text(Status::refused(Operation::open, "not a regular file")));
  }
  FileHandle second = duplicate(file);
  if (!second.is_open())
    return report_system(error, QUENDRAL_CANNOT_READ, Operation::read);
  Result<HelpIndex> index = open_help_index(std::move(second));
  std::optional<std::string> cut;
  Result<SourceFound> found =
      find_source(file, index.ok() ? &index.value() : nullptr, cut);
  if (!found.ok()) return report(error, found.error(), QUENDRAL_NOT_A_HELP_FILE);
  if (found.value() == SourceFound::cut) {
    for (std::size_t at = 0; at < cut->size(); at += kSourceChunk) {
      std::size_t size = std::min(kSourceChunk, cut->size() - at);
      if (write(context, cut->data() + at, size) != 0) {
        return report(error, QUENDRAL_STOPPED, 0, "stopped");
      }
    }
    return QUENDRAL_OK;
  }
  if (!index.ok()) return report(error, index.error(), QUENDRAL_NOT_A_HELP_FILE);
  quendral_status written = write_body(index.value(), write, context, error);
  if (written != QUENDRAL_OK || found.value() == SourceFound::body) return written;
  return report(
      error, QUENDRAL_NO_SOURCE, 0,
      std::string(kNoSource) + ": the help source written builds another help file");
}

}  // namespace
}  // namespace quendral

using namespace quendral;

extern "C" {

quendral_status quendral_error_status(const quendral_error* error) {
  return error == nullptr ? QUENDRAL_OK : error->status;
}

int64_t quendral_error_line(const quendral_error* error) {
  return error == nullptr ? 0 : error->line;
}

const char* quendral_error_message(const quendral_error* error) {
  return error == nullptr ? "" : error->message.c_str();
}

void quendral_error_free(quendral_error* error) { delete error; }

const char* quendral_status_text(quendral_status status) {
  switch (status) {
    case QUENDRAL_OK:
      return "success";
    case QUENDRAL_CANNOT_OPEN:
      return "cannot open";
    case QUENDRAL_CANNOT_READ:
      return "cannot read";
    case QUENDRAL_NOT_A_HELP_FILE:
      return "not a help file";
    case QUENDRAL_BAD_BLOCK:
      return "the index does not describe the block";
    case QUENDRAL_CHANGED:
      return "has changed since it was opened";
    case QUENDRAL_NO_SUCH_BLOCK:
      return "no such block";
    case QUENDRAL_NO_SOURCE:
      return "no help source builds the help file";
    case QUENDRAL_STOPPED:
      return "stopped";
    case QUENDRAL_INVALID_ARGUMENT:
      return "invalid argument";
    case QUENDRAL_OUT_OF_MEMORY:
      return "out of memory";
  }
  return "unknown status";
}

const char* quendral_version(void) { return QUENDRAL_VERSION_STRING; }

size_t quendral_shown(const char* text, size_t size, char* out, size_t out_size) {
  if (text == nullptr && size > 0) return 0;
  try {
    std::string shown = shown_text(std::string_view(text, size));
    if (out != nullptr && out_size > 0) {
      std::size_t copied = std::min(shown.size(), out_size - 1);
      std::memcpy(out, shown.data(), copied);
      out[copied] = '\0';
    }
    return shown.size();
  } catch (...) {
    return 0;
  }
}

quendral_status quendral_open(const char* path, quendral_help_file** help,
                              quendral_error** error) {
  if (help == nullptr) return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no handle");
  *help = nullptr;
  if (path == nullptr) return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no path");
  return guarded(error,
                 [&] { return opened(open_help_index(std::string(path)), help, error); });
}

quendral_status quendral_open_fd(int fd, quendral_help_file** help,
                                 quendral_error** error) {
  if (help == nullptr) return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no handle");
  *help = nullptr;
  return guarded(error, [&] {
    FileHandle file = duplicate(fd);
    if (!file.is_open())
      return report_system(error, QUENDRAL_CANNOT_OPEN, Operation::open);
    return opened(open_help_index(std::move(file)), help, error);
  });
}

quendral_status quendral_open_memory(const void* bytes, size_t size,
                                     quendral_help_file** help, quendral_error** error) {
  if (help == nullptr) return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no handle");
  *help = nullptr;
  if (bytes == nullptr && size > 0) {
    return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no bytes");
  }
  return guarded(error, [&] {
    FileHandle file = file_holding(bytes, size, error);
    if (!file.is_open()) return QUENDRAL_CANNOT_READ;
    return opened(open_help_index(std::move(file)), help, error);
  });
}

void quendral_close(quendral_help_file* help) { delete help; }

size_t quendral_block_count(const quendral_help_file* help) {
  return help == nullptr ? 0 : help->index.records.size();
}

const char* quendral_block_name(const quendral_help_file* help, size_t block,
                                size_t* size) {
  const HelpRecord* record = record_at(help, block);
  if (size != nullptr) *size = record == nullptr ? 0 : record->name.size();
  return record == nullptr ? nullptr : record->name.c_str();
}

int64_t quendral_block_start(const quendral_help_file* help, size_t block) {
  const HelpRecord* record = record_at(help, block);
  return record == nullptr ? -1 : record->start;
}

int64_t quendral_block_lines(const quendral_help_file* help, size_t block) {
  const HelpRecord* record = record_at(help, block);
  return record == nullptr ? -1 : record->count;
}

int64_t quendral_editor_line(const quendral_help_file* help, int64_t line) {
  if (help == nullptr || line < 1) return -1;
  try {
    // Asked once per finding: the file is read for the first only. One
    // thread at a time uses a handle, so the cache needs no lock.
    auto& lines = help->editor_lines;
    if (!lines) {
      Result<std::vector<std::int64_t>> read = editor_lines(help->index);
      if (!read.ok()) return -1;
      lines = std::move(read.value());
    }
    if (line > static_cast<std::int64_t>(lines->size())) return -1;
    return (*lines)[static_cast<std::size_t>(line - 1)];
  } catch (...) {
    return -1;
  }
}

quendral_status quendral_find(const quendral_help_file* help, const char* name,
                              size_t* block) {
  if (help == nullptr || name == nullptr || block == nullptr) {
    return QUENDRAL_INVALID_ARGUMENT;
  }
  const HelpRecord* record = find_record(help->index, name);
  if (record == nullptr) return QUENDRAL_NO_SUCH_BLOCK;
  *block = static_cast<std::size_t>(record - help->index.records.data());
  return QUENDRAL_OK;
}

size_t quendral_close_names(const quendral_help_file* help, const char* name,
                            size_t* blocks, size_t max) {
  if (help == nullptr || name == nullptr || (blocks == nullptr && max > 0)) return 0;
  try {
    const std::vector<HelpRecord>& records = help->index.records;
    std::size_t written = 0;
    // Each name given is that of the first record that has it.
    for (std::string_view close : close_names(help->index, name)) {
      if (written == max) break;
      for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i].name.data() == close.data()) {
          blocks[written++] = i;
          break;
        }
      }
    }
    return written;
  } catch (...) {
    return 0;
  }
}

quendral_status quendral_read_block(const quendral_help_file* help, size_t block,
                                    unsigned flags, quendral_text_fn line, void* context,
                                    quendral_error** error) {
  const HelpRecord* record = record_at(help, block);
  if (record == nullptr) return report(error, QUENDRAL_NO_SUCH_BLOCK, 0, "no such block");
  if (line == nullptr) {
    return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no function to take the lines");
  }
  return guarded(error, [&] {
    // A line is its pieces joined; only the last piece has the line feed.
    std::string joined;
    std::string shown;
    bool stopped = false;
    auto hand_on = [&] {
      std::string_view text = joined;
      if ((flags & QUENDRAL_ESCAPE_CONTROLS) != 0) text = escaped_line(text, shown);
      stopped = line(context, text.data(), text.size()) != 0;
      joined.clear();
      return !stopped;
    };
    Result<bool> read =
        for_each_block_piece(help->index, *record, [&](std::string_view piece) {
          if (!piece.empty() && piece.back() == '\n') {
            joined.append(piece.substr(0, piece.size() - 1));
            return hand_on();
          }
          joined.append(piece);
          return true;
        });
    if (!read.ok()) return report(error, read.error(), QUENDRAL_BAD_BLOCK);
    if (stopped) return report(error, QUENDRAL_STOPPED, 0, "stopped");
    // A last piece without a line feed was continued in the help file by the
    // next block's label line; here the block ends the line.
    if (!joined.empty() && !hand_on())
      return report(error, QUENDRAL_STOPPED, 0, "stopped");
    return QUENDRAL_OK;
  });
}

quendral_status quendral_check(const quendral_help_file* help,
                               quendral_finding_fn finding, void* context) {
  if (help == nullptr || finding == nullptr) return QUENDRAL_INVALID_ARGUMENT;
  return guarded(nullptr, [&] {
    std::vector<Finding> findings = check_help_file(help->index);
    bool sound = std::all_of(findings.begin(), findings.end(),
                             [](const Finding& found) { return found.warning; });
    // Whatever quendral_source refuses, the check does not pass in silence.
    if (sound) {
      std::optional<std::string> cut;
      Result<SourceFound> found = find_source(help->index.file, &help->index, cut);
      if (!found.ok()) return status_of_error(found.error(), QUENDRAL_CANNOT_READ);
      if (found.value() == SourceFound::none) {
        findings.insert(findings.begin(),
                        {1, true, std::string(kNoSource) + ", so --source fails"});
      }
    }
    for (const Finding& found : findings) {
      if (finding(context, found.line, found.warning ? QUENDRAL_WARNING : QUENDRAL_ERROR,
                  found.text.data(), found.text.size()) != 0) {
        return QUENDRAL_STOPPED;
      }
    }
    return sound ? QUENDRAL_OK : QUENDRAL_BAD_BLOCK;
  });
}

quendral_status quendral_source(const char* path, quendral_text_fn write, void* context,
                                quendral_error** error) {
  if (path == nullptr) return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no path");
  return guarded(error, [&] {
    Expected<FileHandle> file = open_for_reading(path);
    if (!file) return report(error, QUENDRAL_CANNOT_OPEN, 0, failure_text(file.status()));
    return write_source(std::move(*file), write, context, error);
  });
}

quendral_status quendral_source_fd(int fd, quendral_text_fn write, void* context,
                                   quendral_error** error) {
  return guarded(error, [&] {
    FileHandle file = duplicate(fd);
    if (!file.is_open())
      return report_system(error, QUENDRAL_CANNOT_OPEN, Operation::open);
    return write_source(std::move(file), write, context, error);
  });
}

quendral_status quendral_source_memory(const void* bytes, size_t size,
                                       quendral_text_fn write, void* context,
                                       quendral_error** error) {
  if (bytes == nullptr && size > 0) {
    return report(error, QUENDRAL_INVALID_ARGUMENT, 0, "no bytes");
  }
  return guarded(error, [&] {
    FileHandle file = file_holding(bytes, size, error);
    if (!file.is_open()) return QUENDRAL_CANNOT_READ;
    return write_source(std::move(file), write, context, error);
  });
}

}  // extern "C"
