#include "viewer/view.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/program.h"
#include "helpfile/format.h"
#include "helpreader/check.h"
#include "helpreader/help_reader.h"
#include "helpreader/source_back.h"
#include "platform/dos_text.h"
#include "platform/file.h"
#include "platform/shown_text.h"

namespace quendral {

namespace {

constexpr std::string_view kUsage =
    "Usage: quendral-view FILE               list the blocks of a help file: name, "
    "start, count\n"
    "       quendral-view FILE NAME          print the lines of block NAME\n"
    "       quendral-view --source FILE      write the help source back\n"
    "       quendral-view --check FILE...    verify that each index describes its body\n"
    "       quendral-view --help | --version\n"
    "\n"
    "--check prints one line per finding on standard error, \"FILE:LINE: error: ...\"\n"
    "or \"FILE:LINE: warning: ...\", and exits 1 when any file has an error. Put --\n"
    "before a NAME that begins with a hyphen.\n";
// Columns of the block list, as wide as the index's own.
constexpr std::size_t kListNameWidth = kRecordNameWidth;
constexpr std::size_t kListNumberWidth = kRecordNumberWidth;
// How much of the body --source reads at once.
constexpr std::size_t kSourceReadSize = kOutputGather;

constexpr std::string_view kCheck = "check";
constexpr std::string_view kSource = "source";

constexpr OptionSpec kOptions[] = {
    {kCheck, 0, false},
    {kSource, 0, false},
};

constexpr ProgramSpec kView = {"quendral-view", kUsage, kOptions};

// A file that cannot be opened or read, in the words every message uses;
// a fault in the file, with its line.
int fail_reading(Messages& messages, const std::string& path, const ReadError& error) {
  if (!error.status.ok()) {
    messages.fail_about(path, error.status);
  } else if (error.line > 0) {
    messages.fail_about(
        path, joined({"line ", std::to_string(error.line), ": ", error.message}));
  } else {
    messages.fail_about(path, error.message);
  }
  return kExitFailure;
}

void pad_to(Output& out, std::size_t width, std::string_view text, bool right) {
  std::string fill(text.size() < width ? width - text.size() : 0, ' ');
  if (right) out.put(fill);
  out.put(text);
  if (!right) out.put(fill);
}

int list_blocks(const HelpIndex& index, Output& out) {
  std::vector<std::string> names;
  names.reserve(index.records.size());
  std::size_t width = kListNameWidth;
  for (const HelpRecord& record : index.records) {
    names.push_back(shown_name(record.name));
    width = std::max(width, names.back().size());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    pad_to(out, width, names[i], false);
    out.put("  ");
    pad_to(out, kListNumberWidth, std::to_string(index.records[i].start), true);
    out.put("  ");
    pad_to(out, kListNumberWidth, std::to_string(index.records[i].count), true);
    out.put(kLineFeed);
  }
  return kExitSuccess;
}

// A line of block text: as it is, but on a terminal with control bytes
// other than tab, CR and line feed escaped, so that the file cannot drive it.
void put_text(Output& out, std::string_view line) {
  if (!out.terminal()) return out.put(line);
  constexpr std::string_view kKept = "\t\r\n";
  for (std::size_t at = 0; at < line.size();) {
    std::size_t kept = std::min(line.find_first_of(kKept, at), line.size());
    out.put(shown_name(line.substr(at, kept - at)));
    if (kept < line.size()) out.put(line[kept]);
    at = kept + 1;
  }
}

int show_block(const std::string& path, const HelpIndex& index, const std::string& name,
               Output& out, Messages& messages) {
  const HelpRecord* record = find_record(index, name);
  if (record == nullptr) {
    std::string text = "no block named " + quoted_name(name);
    std::vector<std::string_view> close = close_names(index, name);
    if (index.records.empty()) text += "; the file has no blocks";
    for (std::size_t i = 0; i < close.size(); ++i) {
      text += (i == 0 ? "; closest: " : ", ") + quoted_name(close[i]);
    }
    messages.fail_about(path, text);
    return kExitFailure;
  }
  Result<std::vector<std::string>> lines = read_block(index, *record);
  if (!lines.ok()) return fail_reading(messages, path, lines.error());
  for (const std::string& line : lines.value()) put_text(out, line);
  // A last piece without a line feed was continued in the help file by the
  // next block's label line; here the block ends the line.
  if (!lines.value().empty() && lines.value().back().back() != kLineFeed) {
    out.put(kLineFeed);
  }
  return kExitSuccess;
}

// The body byte for byte.
int write_body(const std::string& path, const HelpIndex& index, Output& out,
               Messages& messages) {
  FileHandle reader = duplicate(index.file);
  if (!reader.is_open() || !seek_to(reader, index.body_offset)) {
    messages.fail_about(path, Status::last_system_error(Operation::read));
    return kExitFailure;
  }
  std::unique_ptr<char[]> chunk = std::make_unique<char[]>(kSourceReadSize);
  while (out.status().ok()) {
    long got = read_some(reader, chunk.get(), kSourceReadSize);
    if (got < 0) {
      messages.fail_about(path, Status::last_system_error(Operation::read));
      return kExitFailure;
    }
    if (got == 0) break;
    out.put(std::string_view(chunk.get(), static_cast<std::size_t>(got)));
  }
  return kExitSuccess;
}

constexpr std::string_view kNoSource = "no help source builds this file byte for byte";

// The source that find_source finds; where there is none, the body all the
// same, and an error.
int write_source(const std::string& path, Output& out, Messages& messages) {
  Result<HelpIndex> index = open_help_index(path);
  std::optional<std::string> cut;
  Result<SourceFound> found = find_source(path, index, cut);
  if (!found.ok()) return fail_reading(messages, path, found.error());
  if (found.value() == SourceFound::cut) {
    out.put(*cut);
    return kExitSuccess;
  }
  if (!index.ok()) return fail_reading(messages, path, index.error());
  int status = write_body(path, index.value(), out, messages);
  if (status != kExitSuccess || found.value() == SourceFound::body) return status;
  messages.fail_about(
      path, joined({kNoSource, ": the help source written builds another help file"}));
  return kExitFailure;
}

Severity severity(bool warning) { return warning ? Severity::warning : Severity::error; }

int check(const std::string& path, Messages& messages) {
  Result<HelpIndex> index = open_help_index(path);
  if (!index.ok()) {
    if (index.error().line == 0) return fail_reading(messages, path, index.error());
    messages.finding(path, index.error().line, Severity::error, index.error().message);
    return kExitFailure;
  }
  std::vector<Finding> findings = check_help_file(index.value());
  bool sound = std::all_of(findings.begin(), findings.end(),
                           [](const Finding& finding) { return finding.warning; });
  // Whatever --source refuses, --check does not pass in silence.
  if (sound) {
    std::optional<std::string> cut;
    Result<SourceFound> found = find_source(path, index, cut);
    if (!found.ok()) return fail_reading(messages, path, found.error());
    if (found.value() == SourceFound::none) {
      findings.insert(findings.begin(),
                      {1, true, std::string(kNoSource) + ", so --source fails"});
    }
  }
  for (const Finding& finding : findings) {
    messages.finding(path, finding.line, severity(finding.warning), finding.text);
  }
  return sound ? kExitSuccess : kExitFailure;
}

int run(const CommandLine& command_line, Output& out, Messages& messages) {
  const std::vector<std::string>& operands = command_line.operands;
  bool check_files = command_line.given(kCheck);
  bool source = command_line.given(kSource);
  if (check_files && source) {
    return messages.wrong_command_line("--check and --source exclude each other");
  }
  if (operands.empty()) return messages.wrong_command_line("missing FILE");
  if (check_files) {
    int status = kExitSuccess;
    for (const std::string& path : operands) {
      if (check(path, messages) != kExitSuccess) status = kExitFailure;
    }
    return status;
  }
  std::size_t most = source ? 1 : 2;
  if (operands.size() > most) {
    return messages.wrong_command_line(
        joined({"too many arguments: ", shown_text(operands[most])}));
  }
  const std::string& path = operands[0];
  if (source) return write_source(path, out, messages);
  Result<HelpIndex> index = open_help_index(path);
  if (!index.ok()) return fail_reading(messages, path, index.error());
  if (operands.size() == 1) return list_blocks(index.value(), out);
  return show_block(path, index.value(), operands[1], out, messages);
}

}  // namespace

int run_view(const std::vector<std::string>& arguments, Output& out, Output& err) {
  Messages messages(kView.name, err);
  Start started = start(kView, arguments, out, messages);
  if (started.finished) return *started.finished;
  return finish(out, messages, run(started.command_line, out, messages));
}

}  // namespace quendral
