#include "viewer/view.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "cli/exit_status.h"
#include "cli/messages.h"
#include "cli/program.h"
#include "platform/file.h"
#include "platform/replacement.h"
#include "quendral/reader.hpp"
#include "viewer/html_export.h"
#include "viewer/reading.h"
#include "viewer/search.h"

namespace quendral {

namespace {

namespace api = quendral::reader;

constexpr char kLineFeed = '\n';
constexpr std::string_view kUsage =
    "Usage: quendral-view FILE               list the blocks of a help file: name, "
    "start, count\n"
    "       quendral-view FILE NAME          print the lines of block NAME\n"
    "       quendral-view --list-names FILE  print the names of the blocks, one a line\n"
    "       quendral-view --search TEXT FILE list the lines that hold TEXT\n"
    "       quendral-view --html FILE        write the help file as a web page\n"
    "       quendral-view --source FILE      write the help source back\n"
    "       quendral-view --check FILE...    verify that each index describes its body\n"
    "       quendral-view --help | --version\n"
    "\n"
    "      --no-pager    never page (output longer than a terminal's screen goes\n"
    "                    through $QUENDRAL_PAGER, $PAGER or less -R)\n"
    "      --match-case  --search tells capitals from small letters\n"
    "      --lf          --source ends lines with LF alone\n"
    "  -o, --output=FILE --source and --html write FILE, replaced whole\n"
    "\n"
    "--check prints one line per finding on standard error, \"FILE:LINE: error: ...\"\n"
    "or \"FILE:LINE: warning: ...\", LINE as an editor counts it, and exits 1 when\n"
    "any file has an error. --search prints \"FILE:LINE: BLOCK: TEXT\" and exits 1\n"
    "when no line holds TEXT. Put -- before a NAME that begins with a hyphen.\n";
// Columns of the block list, as wide as the index's own.
constexpr std::size_t kListNameWidth = QUENDRAL_RECORD_NAME_WIDTH;
constexpr std::size_t kListNumberWidth = QUENDRAL_RECORD_NUMBER_WIDTH;

constexpr std::string_view kListHeader[] = {"NAME", "START", "LINES"};
// Where a path's last part begins, on either system.
constexpr std::string_view kFolderSeparators = "/\\";

constexpr std::string_view kCheck = "check";
constexpr std::string_view kSource = "source";
constexpr std::string_view kSearch = "search";
constexpr std::string_view kHtml = "html";
constexpr std::string_view kListNames = "list-names";
constexpr std::string_view kNoPager = "no-pager";
constexpr std::string_view kMatchCase = "match-case";
constexpr std::string_view kLf = "lf";
constexpr std::string_view kOutput = "output";

constexpr OptionSpec kOptions[] = {
    {kCheck, 0, false},     {kSource, 0, false},    {kSearch, 0, true},
    {kHtml, 0, false},      {kListNames, 0, false}, {kNoPager, 0, false},
    {kMatchCase, 0, false}, {kLf, 0, false},        {kOutput, 'o', true},
};
// The options that say what the command does; at most one is given.
constexpr std::string_view kModes[] = {kCheck, kSource, kSearch, kHtml, kListNames};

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

// The block list; on a terminal under a header, for a person.
int list_blocks(const api::HelpFile& help, Output& out) {
  std::vector<api::Block> blocks = help.blocks();
  std::vector<std::string> names;
  names.reserve(blocks.size());
  std::size_t width = kListNameWidth;
  for (const api::Block& block : blocks) {
    names.push_back(api::shown(block.name));
    width = std::max(width, columns_of(names.back()));
  }
  auto row = [&](std::string_view name, std::string_view start, std::string_view lines) {
    out.put(
        joined({padded(name, width, false), "  ", padded(start, kListNumberWidth, true),
                "  ", padded(lines, kListNumberWidth, true), "\n"}));
  };
  if (out.terminal()) row(kListHeader[0], kListHeader[1], kListHeader[2]);
  for (std::size_t i = 0; i < names.size(); ++i) {
    row(names[i], std::to_string(blocks[i].start), std::to_string(blocks[i].lines));
  }
  return kExitSuccess;
}

// Each name once, in index order: only the first block of a name can be
// shown.
int list_names(const api::HelpFile& help, Output& out) {
  std::vector<std::string_view> seen;
  for (const api::Block& block : help.blocks()) {
    if (std::find(seen.begin(), seen.end(), block.name) != seen.end()) continue;
    seen.push_back(block.name);
    out.put(api::shown(block.name));
    out.put(kLineFeed);
  }
  return kExitSuccess;
}

// The block of a name given in another case, when exactly one name matches.
std::optional<api::Block> only_case_match(const api::HelpFile& help,
                                          const std::string& name) {
  std::optional<api::Block> match;
  for (const api::Block& block : help.blocks()) {
    if (!same_but_case(block.name, name)) continue;
    if (match && match->name != block.name) return std::nullopt;
    if (!match) match = block;
  }
  return match;
}

int show_block(const std::string& path, const api::HelpFile& help,
               const std::string& name, std::size_t columns, Output& out,
               Messages& messages) {
  std::optional<api::Block> block = help.find(name);
  if (!block) {
    block = only_case_match(help, name);
    if (block) {
      messages.fail_about(path, joined({"no block named ", api::quoted(name),
                                        "; showing ", api::quoted(block->name)}));
    }
  }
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
  // that the file cannot drive it, the block's name stands over it and long
  // lines break between words at the terminal's width rather than anywhere.
  std::string text;
  if (out.terminal()) text = title_lines(api::shown(block->name));
  api::Error error = help.read_lines(
      *block,
      [&](std::string_view line) {
        if (!out.terminal() || columns == 0) {
          text += line;
          text += kLineFeed;
          return;
        }
        for (const std::string& part : wrapped(line, columns)) {
          text += part;
          text += kLineFeed;
        }
      },
      out.terminal() ? QUENDRAL_ESCAPE_CONTROLS : 0u);
  if (error) return fail(messages, path, error);
  out.put(text);
  return kExitSuccess;
}

// The help source that the tool builds the same help file from. Where none
// does, the body all the same, and an error. With `lf`, every CR LF as LF
// alone, the line end of the system's text files; the help file built from
// that has the same index.
int write_source(const std::string& path, bool lf, Output& out, Messages& messages) {
  bool held_cr = false;  // a CR at the end of a piece, waiting for what follows
  api::Error error = api::source(path, [&](std::string_view bytes) {
    if (!lf) {
      out.put(bytes);
      return out.status().ok();
    }
    std::string text;
    text.reserve(bytes.size() + 1);
    for (char byte : bytes) {
      if (held_cr && byte != kLineFeed) text += '\r';
      held_cr = byte == '\r';
      if (!held_cr) text += byte;
    }
    out.put(text);
    return out.status().ok();
  });
  if (held_cr) out.put('\r');
  if (error.status == QUENDRAL_STOPPED) return kExitSuccess;
  if (error) return fail(messages, path, error);
  return kExitSuccess;
}

// A finding at the line an editor shows; the help file's own line, counted
// in pieces, follows where it differs.
void put_finding(Messages& messages, const std::string& path, const api::HelpFile* help,
                 std::int64_t line, Severity severity, const std::string& text) {
  std::int64_t shown_line = help ? help->editor_line(line) : -1;
  if (shown_line <= 0 || shown_line == line) {
    messages.finding(path, line, severity, text);
    return;
  }
  messages.finding(path, shown_line, severity,
                   joined({text, " (help file line ", std::to_string(line), ")"}));
}

int check(const std::string& path, Messages& messages) {
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  if (!help) {
    if (error.line == 0) return fail(messages, path, error);
    put_finding(messages, path, nullptr, error.line, Severity::error, error.message);
    return kExitFailure;
  }
  quendral_status status = QUENDRAL_OK;
  for (const api::Finding& finding : help.check(&status)) {
    put_finding(
        messages, path, &help, finding.line,
        finding.severity == QUENDRAL_WARNING ? Severity::warning : Severity::error,
        finding.text);
  }
  if (status == QUENDRAL_OK) return kExitSuccess;
  // Findings say why the check fails; a file that could not be read says so here.
  if (status != QUENDRAL_BAD_BLOCK)
    messages.fail_about(path, quendral_status_text(status));
  return kExitFailure;
}

int search(const std::string& path, const api::HelpFile& help, const std::string& text,
           bool match_case, Output& out, Messages& messages) {
  bool found = false;
  std::string file = api::shown(path);
  api::Error error = search_blocks(
      help, text, match_case, out.terminal() ? QUENDRAL_ESCAPE_CONTROLS : 0u,
      [&](const SearchHit& hit) {
        found = true;
        out.put(joined({file, ":", std::to_string(hit.line), ": ", api::shown(hit.block),
                        ": ", hit.text, "\n"}));
      });
  if (error) return fail(messages, path, error);
  return found ? kExitSuccess : kExitFailure;
}

// The page's title: the file's own name, without its folders.
std::string page_title(const std::string& path) {
  std::size_t slash = path.find_last_of(kFolderSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

int write_page(const std::string& path, const api::HelpFile& help, Output& out,
               Messages& messages) {
  // Gathered whole: a block that fails part way writes no page.
  std::string page;
  api::Error error =
      write_html(help, page_title(path), [&](std::string_view bytes) { page += bytes; });
  if (error) return fail(messages, path, error);
  out.put(page);
  return kExitSuccess;
}

// Runs `produce` with an output that writes the file `name`, replaced
// whole: put in place only when `produce` succeeds and every byte is
// written, and left as it was otherwise.
int write_whole_file(const std::string& name, Messages& messages,
                     const std::function<int(Output&)>& produce) {
  Expected<FileHandle> existing = open_for_update(name);
  if (!existing && !existing.status().no_such_file()) {
    messages.fail_about(name, existing.status());
    return kExitFailure;
  }
  std::optional<ReplacementStart> start =
      existing ? start_replacing(name, std::move(*existing)) : start_creating(name);
  if (!start || !start->replacement.begin_writing()) {
    messages.fail_about(name, Status::last_system_error(Operation::create));
    return kExitFailure;
  }
  FileHandle& file = start->file;
  Output to_file(
      [&](std::string_view bytes) {
        return write_all(file, bytes.data(), bytes.size())
                   ? Status()
                   : Status::last_system_error(Operation::write);
      },
      kOutputGather, false);
  int status = produce(to_file);
  if (status != kExitSuccess) return status;
  if (!to_file.flush().ok()) {
    messages.fail_about(name, to_file.status());
    return kExitFailure;
  }
  if (!start->replacement.commit(file)) {
    messages.fail_about(name, Status::last_system_error(Operation::write));
    return kExitFailure;
  }
  return kExitSuccess;
}

int run(const CommandLine& command_line, ViewScreen& screen, Output& out,
        Messages& messages) {
  const std::vector<std::string>& operands = command_line.operands;
  std::optional<std::string_view> mode;
  for (std::string_view given : kModes) {
    if (!command_line.given(given)) continue;
    if (mode) {
      return messages.wrong_command_line(
          joined({"--", *mode, " and --", given, " exclude each other"}));
    }
    mode = given;
  }
  if (command_line.given(kNoPager)) screen.may_page = false;
  std::optional<std::string> output = command_line.value(kOutput);
  if (output && mode != kSource && mode != kHtml) {
    return messages.wrong_command_line("--output goes with --source or --html");
  }
  if (command_line.given(kLf) && mode != kSource) {
    return messages.wrong_command_line("--lf goes with --source");
  }
  if (command_line.given(kMatchCase) && mode != kSearch) {
    return messages.wrong_command_line("--match-case goes with --search");
  }
  if (operands.empty()) return messages.wrong_command_line("missing FILE");
  if (mode == kCheck) {
    int status = kExitSuccess;
    for (const std::string& path : operands) {
      if (check(path, messages) != kExitSuccess) status = kExitFailure;
    }
    return status;
  }
  std::size_t most = mode ? 1 : 2;
  if (operands.size() > most) {
    return messages.wrong_command_line(
        joined({"too many arguments: ", api::shown(operands[most])}));
  }
  const std::string& path = operands[0];
  // --source and --html write standard output or the file of -o.
  auto to_output = [&](const std::function<int(Output&)>& produce) {
    return output ? write_whole_file(*output, messages, produce) : produce(out);
  };
  if (mode == kSource) {
    bool lf = command_line.given(kLf);
    return to_output([&](Output& to) { return write_source(path, lf, to, messages); });
  }
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  if (!help) return fail(messages, path, error);
  if (mode == kListNames) return list_names(help, out);
  if (mode == kSearch) {
    return search(path, help, *command_line.value(kSearch),
                  command_line.given(kMatchCase), out, messages);
  }
  if (mode == kHtml) {
    return to_output([&](Output& to) { return write_page(path, help, to, messages); });
  }
  if (operands.size() == 1) return list_blocks(help, out);
  return show_block(path, help, operands[1], screen.columns, out, messages);
}

}  // namespace

int run_view(const std::vector<std::string>& arguments, Output& out, Output& err,
             ViewScreen& screen) {
  Messages messages(kView.name, err);
  Start started = start(kView, arguments, out, messages);
  if (started.finished) return *started.finished;
  return finish(out, messages, run(started.command_line, screen, out, messages));
}

int run_view(const std::vector<std::string>& arguments, Output& out, Output& err) {
  ViewScreen screen;
  return run_view(arguments, out, err, screen);
}

}  // namespace quendral
