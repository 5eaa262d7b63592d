/*
 * Runs the quendral-view command. run_view has start parse the arguments against kView, then run
 * picks one mode and hands its status to finish with the output. run rejects --check with --source
 * and a missing FILE. With --check it checks every operand, with --source it streams the source
 * back, and otherwise it opens the file once to list its blocks or show one. Every failure is
 * reported through the shared Messages, either as a finding at a line or as a failure about the
 * path.
 */
#include "viewer/view.h"

#include <algorithm>
#include <cstdint>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/program.h"
#include "quendral/reader.hpp"

namespace quendral {

namespace {

namespace api = quendral::reader;

constexpr char kLineFeed = '\n';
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
constexpr std::size_t kListNameWidth = QUENDRAL_RECORD_NAME_WIDTH;
constexpr std::size_t kListNumberWidth = QUENDRAL_RECORD_NUMBER_WIDTH;

constexpr std::string_view kCheck = "check";
constexpr std::string_view kSource = "source";

// Both options are plain flags, asked for by name through command_line.given in run.
constexpr OptionSpec kOptions[] = {
    {kCheck, 0, false},
    {kSource, 0, false},
};

constexpr ProgramSpec kView = {"quendral-view", kUsage, kOptions};

// The library's failure, said about the file: in the words of quendral's
// messages, which the library's messages share, with the line at fault.
int fail(Messages& messages, const std::string& path, const api::Error& error) {
  if (error.line > 0) {
    messages.fail_about(
        path, joined({"line ", std::to_string(error.line), ": ", error.message}));
  } else {
    messages.fail_about(path, error.message);
  }
  return kExitFailure;
}

void pad_to(Output& out, std::size_t width, std::string_view text, bool right) {
  // The fill counts bytes of text, and text already at or beyond width is written whole with no
  // fill, never cut.
  std::string fill(text.size() < width ? width - text.size() : 0, ' ');
  if (right) out.put(fill);
  out.put(text);
  if (!right) out.put(fill);
}

int list_blocks(const api::HelpFile& help, Output& out) {
  std::vector<api::Block> blocks = help.blocks();
  std::vector<std::string> names;
  names.reserve(blocks.size());
  std::size_t width = kListNameWidth;
  for (const api::Block& block : blocks) {
    names.push_back(api::shown(block.name));
    // One shown name longer than kListNameWidth widens the name column for every row, so the start
    // and count columns stay aligned.
    width = std::max(width, names.back().size());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    pad_to(out, width, names[i], false);
    out.put("  ");
    // Start and line count are right-aligned in columns of the index's number width; a longer
    // number is written whole and pushes the row wider.
    pad_to(out, kListNumberWidth, std::to_string(blocks[i].start), true);
    out.put("  ");
    pad_to(out, kListNumberWidth, std::to_string(blocks[i].lines), true);
    out.put(kLineFeed);
  }
  return kExitSuccess;
}

int show_block(const std::string& path, const api::HelpFile& help,
               const std::string& name, Output& out, Messages& messages) {
  std::optional<api::Block> block = help.find(name);
  // The message quotes the name, notes a file with no blocks, and appends each name from
  // close_names after "; closest: ", separated by commas.
  if (!block) {
    std::string text = "no block named " + api::quoted(name);
    std::vector<api::Block> close = help.close_names(name);
    if (help.size() == 0) text += "; the file has no blocks";
    for (std::size_t i = 0; i < close.size(); ++i) {
      text += (i == 0 ? "; closest: " : ", ") + api::quoted(close[i].name);
    }
    messages.fail_about(path, text);
    return kExitFailure;
  }
  // The whole block or nothing: a block that fails part way shows none of it.
  // On a terminal, control bytes other than tab and CR show as escapes, so
  // that the file cannot drive it.
  std::string text;
  api::Error error = help.read_lines(
      *block,
      [&](std::string_view line) {
        text += line;
        text += kLineFeed;
      },
      out.terminal() ? QUENDRAL_ESCAPE_CONTROLS : 0u);
  if (error) return fail(messages, path, error);
  out.put(text);
  return kExitSuccess;
}

// The help source that the tool builds the same help file from. Where none
// does, the body all the same, and an error.
int write_source(const std::string& path, Output& out, Messages& messages) {
  // The callback returns whether out is still healthy, and the reader's stop then comes back as
  // QUENDRAL_STOPPED.
  api::Error error = api::source(path, [&](std::string_view bytes) {
    out.put(bytes);
    return out.status().ok();
  });
  // A stop caused by a failed write counts as success here; the failed write itself is left to
  // finish in run_view.
  if (error.status == QUENDRAL_STOPPED) return kExitSuccess;
  if (error) return fail(messages, path, error);
  return kExitSuccess;
}

int check(const std::string& path, Messages& messages) {
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  if (!help) {
    // An open failure with a line is reported as a finding at that line, and one without a line as
    // a plain failure about the path.
    if (error.line == 0) return fail(messages, path, error);
    messages.finding(path, error.line, Severity::error, error.message);
    return kExitFailure;
  }
  // help.check fills status; QUENDRAL_BAD_BLOCK means its findings already explain the failure.
  quendral_status status = QUENDRAL_OK;
  for (const api::Finding& finding : help.check(&status)) {
    messages.finding(
        path, finding.line,
        finding.severity == QUENDRAL_WARNING ? Severity::warning : Severity::error,
        finding.text);
  }
  if (status == QUENDRAL_OK) return kExitSuccess;
  // Findings say why the check fails; a file that could not be read says so here.
  if (status != QUENDRAL_BAD_BLOCK)
    messages.fail_about(path, quendral_status_text(status));
  return kExitFailure;
}

int run(const CommandLine& command_line, Output& out, Messages& messages) {
  const std::vector<std::string>& operands = command_line.operands;
  bool check_files = command_line.given(kCheck);
  bool source = command_line.given(kSource);
  // The two modes are tested before operands so that this conflict is reported even when FILE is
  // missing.
  if (check_files && source) {
    return messages.wrong_command_line("--check and --source exclude each other");
  }
  if (operands.empty()) return messages.wrong_command_line("missing FILE");
  if (check_files) {
    int status = kExitSuccess;
    // Every file is checked even after one fails, so all findings appear; the result is failure
    // when any file failed.
    for (const std::string& path : operands) {
      if (check(path, messages) != kExitSuccess) status = kExitFailure;
    }
    return status;
  }
  // --source takes only FILE, while listing and showing take FILE and an optional NAME; with three
  // operands and no --source, operands[2] is the one reported.
  std::size_t most = source ? 1 : 2;
  if (operands.size() > most) {
    return messages.wrong_command_line(
        joined({"too many arguments: ", api::shown(operands[most])}));
  }
  const std::string& path = operands[0];
  if (source) return write_source(path, out, messages);
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  if (!help) return fail(messages, path, error);
  if (operands.size() == 1) return list_blocks(help, out);
  return show_block(path, help, operands[1], out, messages);
}

}  // namespace

int run_view(const std::vector<std::string>& arguments, Output& out, Output& err) {
  Messages messages(kView.name, err);
  Start started = start(kView, arguments, out, messages);
  // When start has already settled the run, its status is returned and no mode runs.
  if (started.finished) return *started.finished;
  // finish receives out so that a failed write of standard output can turn run's status into
  // kExitFailure.
  return finish(out, messages, run(started.command_line, out, messages));
}

}  // namespace quendral
