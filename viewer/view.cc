#include "viewer/view.h"

#include <algorithm>
#include <cstdint>

#include "quendral/reader.hpp"

namespace quendral {

namespace {

namespace api = quendral::reader;

constexpr char kLineFeed = '\n';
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
constexpr std::size_t kListNameWidth = QUENDRAL_RECORD_NAME_WIDTH;
constexpr std::size_t kListNumberWidth = QUENDRAL_RECORD_NUMBER_WIDTH;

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

std::string describe(const std::string& path, const api::Error& error) {
  std::string where = api::shown(path) + ": ";
  if (error.line > 0) where += "line " + std::to_string(error.line) + ": ";
  return where + error.message;
}

void pad_to(ViewOutput& out, std::size_t width, std::string_view text, bool right) {
  std::string fill(text.size() < width ? width - text.size() : 0, ' ');
  if (right) put(out, fill);
  put(out, text);
  if (!right) put(out, fill);
}

int list_blocks(const api::HelpFile& help, ViewOutput& out) {
  std::vector<api::Block> blocks = help.blocks();
  std::vector<std::string> names;
  names.reserve(blocks.size());
  std::size_t width = kListNameWidth;
  for (const api::Block& block : blocks) {
    names.push_back(api::shown(block.name));
    width = std::max(width, names.back().size());
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    pad_to(out, width, names[i], false);
    put(out, "  ");
    pad_to(out, kListNumberWidth, std::to_string(blocks[i].start), true);
    put(out, "  ");
    pad_to(out, kListNumberWidth, std::to_string(blocks[i].lines), true);
    put(out, kLineFeed);
  }
  return kViewOk;
}

int show_block(const std::string& path, const api::HelpFile& help,
               const std::string& name, ViewOutput& out, std::string& err) {
  std::optional<api::Block> block = help.find(name);
  if (!block) {
    std::string text = api::shown(path) + ": no block named " + api::quoted(name);
    std::vector<api::Block> close = help.close_names(name);
    if (help.size() == 0) text += "; the file has no blocks";
    for (std::size_t i = 0; i < close.size(); ++i) {
      text += (i == 0 ? "; closest: " : ", ") + api::quoted(close[i].name);
    }
    return fail(err, text);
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
      out.terminal ? QUENDRAL_ESCAPE_CONTROLS : 0u);
  if (error) return fail(err, describe(path, error));
  put(out, text);
  return kViewOk;
}

// The help source that the tool builds the same help file from. Where none
// does, the body all the same, and an error.
int write_source(const std::string& path, ViewOutput& out, std::string& err) {
  api::Error error = api::source(path, [&](std::string_view bytes) {
    put(out, bytes);
    return !out.failure;
  });
  if (error.status == QUENDRAL_STOPPED) return kViewOk;
  if (error) return fail(err, describe(path, error));
  return kViewOk;
}

void put_finding(ViewOutput& out, const std::string& path, std::int64_t line,
                 bool warning, std::string_view text) {
  put(out, api::shown(path) + ":" + std::to_string(line) +
               (warning ? ": warning: " : ": error: "));
  put(out, text);
  put(out, kLineFeed);
}

int check(const std::string& path, ViewOutput& out, std::string& err) {
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  if (!help) {
    if (error.line == 0) return fail(err, describe(path, error));
    put_finding(out, path, error.line, false, error.message);
    return kViewFailed;
  }
  quendral_status status = QUENDRAL_OK;
  for (const api::Finding& finding : help.check(&status)) {
    put_finding(out, path, finding.line, finding.severity == QUENDRAL_WARNING,
                finding.text);
  }
  if (status == QUENDRAL_OK) return kViewOk;
  // Findings say why the check fails; a file that could not be read says so here.
  if (status != QUENDRAL_BAD_BLOCK) {
    return fail(err, api::shown(path) + ": " + quendral_status_text(status));
  }
  return kViewFailed;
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
      return usage_error(err, "unknown option " + api::shown(argument));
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
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  if (!help) return fail(err, describe(path, error));
  if (operands.size() == 1) return list_blocks(help, out);
  return show_block(path, help, operands[1], out, err);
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
