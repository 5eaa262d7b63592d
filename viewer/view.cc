#include "viewer/view.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "helpfile/format.h"
#include "helpreader/check.h"
#include "helpreader/help_reader.h"
#include "helpreader/source_back.h"
#include "platform/dos_text.h"
#include "platform/file.h"

namespace quendral {

namespace {

constexpr std::string_view kProgram = "quendral-view";
constexpr std::string_view kUsage =
    "Usage: quendral-view FILE               list the blocks of a help file: name, "
    "start, count\n"
    "       quendral-view FILE NAME          print the lines of block NAME\n"
    "       quendral-view --source FILE      write the help source back\n"
    "       quendral-view --check FILE...    verify that each index describes its body\n"
    "       quendral-view --help | --version\n"
    "\n"
    "--check prints one line per finding, \"FILE:LINE: error: ...\" or\n"
    "\"FILE:LINE: warning: ...\", and exits 1 when any file has an error. Put --\n"
    "before a NAME that begins with a hyphen.\n";
// Columns of the block list, as wide as the index's own.
constexpr std::size_t kListNameWidth = kRecordNameWidth;
constexpr std::size_t kListNumberWidth = kRecordNumberWidth;
// How much of the body --source reads at once.
constexpr std::size_t kSourceReadSize = kViewOutputChunk;

// Adds bytes to standard output, handing them on once enough have gathered.
void put(ViewOutput& out, std::string_view bytes) {
  if (out.failure) return;
  out.text += bytes;
  if (!out.write || out.text.size() < kViewOutputChunk) return;
  out.failure = out.write(out.text);
  out.text.clear();
}

void put(ViewOutput& out, char byte) { put(out, std::string_view(&byte, 1)); }

int fail(std::string& err, std::string_view text) {
  err += std::string(kProgram) + ": " + std::string(text) + "\n";
  return kViewFailed;
}

int usage_error(std::string& err, std::string_view text) {
  err += std::string(kProgram) + ": " + std::string(text) + "\n" + std::string(kUsage);
  return kViewUsage;
}

std::string describe(const std::string& path, const ReadError& error) {
  std::string where = shown_name(path) + ": ";
  if (error.line > 0) where += "line " + std::to_string(error.line) + ": ";
  return where + error.message;
}

void pad_to(ViewOutput& out, std::size_t width, std::string_view text, bool right) {
  std::string fill(text.size() < width ? width - text.size() : 0, ' ');
  if (right) put(out, fill);
  put(out, text);
  if (!right) put(out, fill);
}

int list_blocks(const HelpIndex& index, ViewOutput& out) {
  std::vector<std::string> names;
  names.reserve(index.records.size());
  std::size_t width = kListNameWidth;
  for (const HelpRecord& record : index.records) {
    names.push_back(shown_name(record.name));
    width = std::max(width, names.back().size());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    pad_to(out, width, names[i], false);
    put(out, "  ");
    pad_to(out, kListNumberWidth, std::to_string(index.records[i].start), true);
    put(out, "  ");
    pad_to(out, kListNumberWidth, std::to_string(index.records[i].count), true);
    put(out, kLineFeed);
  }
  return kViewOk;
}

// A line of block text: as it is, but on a terminal with control bytes
// other than tab, CR and line feed escaped, so that the file cannot drive it.
void put_text(ViewOutput& out, std::string_view line) {
  if (!out.terminal) return put(out, line);
  constexpr std::string_view kKept = "\t\r\n";
  for (std::size_t at = 0; at < line.size();) {
    std::size_t kept = std::min(line.find_first_of(kKept, at), line.size());
    put(out, shown_name(line.substr(at, kept - at)));
    if (kept < line.size()) put(out, line[kept]);
    at = kept + 1;
  }
}

int show_block(const std::string& path, const HelpIndex& index, const std::string& name,
               ViewOutput& out, std::string& err) {
  const HelpRecord* record = find_record(index, name);
  if (record == nullptr) {
    std::string text = shown_name(path) + ": no block named " + quoted_name(name);
    std::vector<std::string_view> close = close_names(index, name);
    if (index.records.empty()) text += "; the file has no blocks";
    for (std::size_t i = 0; i < close.size(); ++i) {
      text += (i == 0 ? "; closest: " : ", ") + quoted_name(close[i]);
    }
    return fail(err, text);
  }
  Result<std::vector<std::string>> lines = read_block(index, *record);
  if (!lines.ok()) return fail(err, describe(path, lines.error()));
  for (const std::string& line : lines.value()) put_text(out, line);
  // A last piece without a line feed was continued in the help file by the
  // next block's label line; here the block ends the line.
  if (!lines.value().empty() && lines.value().back().back() != kLineFeed) {
    put(out, kLineFeed);
  }
  return kViewOk;
}

// The body byte for byte.
int write_body(const std::string& path, const HelpIndex& index, ViewOutput& out,
               std::string& err) {
  FileHandle reader = duplicate(index.file);
  if (!reader.is_open() || !seek_to(reader, index.body_offset)) {
    return fail(err, shown_name(path) + ": cannot be read: " + last_failure_reason());
  }
  std::unique_ptr<char[]> chunk = std::make_unique<char[]>(kSourceReadSize);
  while (!out.failure) {
    long got = read_some(reader, chunk.get(), kSourceReadSize);
    if (got < 0) {
      return fail(err, shown_name(path) + ": cannot be read: " + last_failure_reason());
    }
    if (got == 0) break;
    put(out, std::string_view(chunk.get(), static_cast<std::size_t>(got)));
  }
  return kViewOk;
}

constexpr std::string_view kNoSource = "no help source builds this file byte for byte";

// The source that find_source finds; where there is none, the body all the
// same, and an error.
int write_source(const std::string& path, ViewOutput& out, std::string& err) {
  Result<HelpIndex> index = open_help_index(path);
  std::optional<std::string> cut;
  Result<SourceFound> found = find_source(path, index, cut);
  if (!found.ok()) return fail(err, describe(path, found.error()));
  if (found.value() == SourceFound::cut) {
    put(out, *cut);
    return kViewOk;
  }
  if (!index.ok()) return fail(err, describe(path, index.error()));
  int status = write_body(path, index.value(), out, err);
  if (status != kViewOk || found.value() == SourceFound::body) return status;
  return fail(err, shown_name(path) + ": " + std::string(kNoSource) +
                       ": the help source written builds another help file");
}

void put_finding(ViewOutput& out, const std::string& path, std::int64_t line,
                 bool warning, std::string_view text) {
  put(out, shown_name(path) + ":" + std::to_string(line) +
               (warning ? ": warning: " : ": error: "));
  put(out, text);
  put(out, kLineFeed);
}

int check(const std::string& path, ViewOutput& out, std::string& err) {
  Result<HelpIndex> index = open_help_index(path);
  if (!index.ok()) {
    if (index.error().line == 0) return fail(err, describe(path, index.error()));
    put_finding(out, path, index.error().line, false, index.error().message);
    return kViewFailed;
  }
  std::vector<Finding> findings = check_help_file(index.value());
  bool sound = std::all_of(findings.begin(), findings.end(),
                           [](const Finding& finding) { return finding.warning; });
  // Whatever --source refuses, --check does not pass in silence.
  if (sound) {
    std::optional<std::string> cut;
    Result<SourceFound> found = find_source(path, index, cut);
    if (!found.ok()) return fail(err, describe(path, found.error()));
    if (found.value() == SourceFound::none) {
      findings.insert(findings.begin(),
                      {1, true, std::string(kNoSource) + ", so --source fails"});
    }
  }
  for (const Finding& finding : findings) {
    put_finding(out, path, finding.line, finding.warning, finding.text);
  }
  return sound ? kViewOk : kViewFailed;
}

enum class Mode { list_or_show, check, source };

int run(const std::vector<std::string>& arguments, ViewOutput& out, std::string& err) {
  Mode mode = Mode::list_or_show;
  bool options_ended = false;
  std::vector<std::string> operands;
  for (const std::string& argument : arguments) {
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      put(out, kUsage);
      return kViewOk;
    } else if (argument == "--version") {
      put(out, std::string(kProgram) + " " + QUENDRAL_VERSION + "\n");
      return kViewOk;
    } else if (argument == "--check" && mode != Mode::source) {
      mode = Mode::check;
    } else if (argument == "--source" && mode != Mode::check) {
      mode = Mode::source;
    } else if (argument == "--check" || argument == "--source") {
      return usage_error(err, "--check and --source exclude each other");
    } else {
      return usage_error(err, "unknown option " + shown_name(argument));
    }
  }
  if (operands.empty()) return usage_error(err, "no help file given");

  if (mode == Mode::check) {
    int status = kViewOk;
    for (const std::string& path : operands) {
      if (check(path, out, err) != kViewOk) status = kViewFailed;
    }
    return status;
  }
  if (operands.size() > (mode == Mode::source ? 1u : 2u)) {
    return usage_error(err, "too many arguments");
  }
  const std::string& path = operands[0];
  if (mode == Mode::source) return write_source(path, out, err);
  Result<HelpIndex> index = open_help_index(path);
  if (!index.ok()) return fail(err, describe(path, index.error()));
  if (operands.size() == 1) return list_blocks(index.value(), out);
  return show_block(path, index.value(), operands[1], out, err);
}

}  // namespace

int run_view(const std::vector<std::string>& arguments, ViewOutput& out,
             std::string& err) {
  int status = run(arguments, out, err);
  if (!out.failure && out.write && !out.text.empty()) {
    out.failure = out.write(out.text);
    out.text.clear();
  }
  if (out.failure) return fail(err, "write error: " + *out.failure);
  return status;
}

}  // namespace quendral
