#include "viewer/view.h"

#include <algorithm>
#include <cstdint>

#include "quendral/reader.hpp"
#include "viewer/html_export.h"
#include "viewer/reading.h"
#include "viewer/search.h"

namespace quendral {

namespace {

namespace api = quendral::reader;

constexpr char kLineFeed = '\n';
constexpr std::string_view kProgram = "quendral-view";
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
    "--no-pager        never page (output longer than a terminal's screen goes\n"
    "                  through $QUENDRAL_PAGER, $PAGER or less -R)\n"
    "--match-case      --search tells capitals from small letters\n"
    "--lf              --source ends lines with LF alone\n"
    "-o FILE           --source and --html write FILE, replaced whole\n"
    "\n"
    "--check prints one line per finding, \"FILE:LINE: error: ...\" or\n"
    "\"FILE:LINE: warning: ...\", LINE as an editor counts it, and exits 1 when\n"
    "any file has an error. --search prints \"FILE:LINE: BLOCK: TEXT\" and exits\n"
    "1 when no line holds TEXT. Put -- before a NAME that begins with a hyphen.\n";
// Columns of the block list, as wide as the index's own.
constexpr std::size_t kListNameWidth = QUENDRAL_RECORD_NAME_WIDTH;
constexpr std::size_t kListNumberWidth = QUENDRAL_RECORD_NUMBER_WIDTH;
constexpr std::string_view kListHeader[] = {"NAME", "START", "LINES"};
// Where a path's last part begins, on either system.
constexpr std::string_view kFolderSeparators = "/\\";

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

// The block list; on a terminal under a header, for a person.
int list_blocks(const api::HelpFile& help, ViewOutput& out) {
  std::vector<api::Block> blocks = help.blocks();
  std::vector<std::string> names;
  names.reserve(blocks.size());
  std::size_t width = kListNameWidth;
  for (const api::Block& block : blocks) {
    names.push_back(api::shown(block.name));
    width = std::max(width, columns_of(names.back()));
  }
  auto row = [&](std::string_view name, std::string_view start, std::string_view lines) {
    put(out, padded(name, width, false) + "  " + padded(start, kListNumberWidth, true) +
                 "  " + padded(lines, kListNumberWidth, true) + kLineFeed);
  };
  if (out.terminal) row(kListHeader[0], kListHeader[1], kListHeader[2]);
  for (std::size_t i = 0; i < names.size(); ++i) {
    row(names[i], std::to_string(blocks[i].start), std::to_string(blocks[i].lines));
  }
  return kViewOk;
}

// Each name once, in index order: only the first block of a name can be
// shown.
int list_names(const api::HelpFile& help, ViewOutput& out) {
  std::vector<std::string_view> seen;
  for (const api::Block& block : help.blocks()) {
    if (std::find(seen.begin(), seen.end(), block.name) != seen.end()) continue;
    seen.push_back(block.name);
    put(out, api::shown(block.name) + kLineFeed);
  }
  return kViewOk;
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
               const std::string& name, ViewOutput& out, std::string& err) {
  std::optional<api::Block> block = help.find(name);
  if (!block) {
    block = only_case_match(help, name);
    if (block) {
      err += std::string(kProgram) + ": " + api::shown(path) + ": no block named " +
             api::quoted(name) + "; showing " + api::quoted(block->name) + "\n";
    }
  }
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
  // that the file cannot drive it, the block's name stands over it and long
  // lines break between words at the terminal's width rather than anywhere.
  std::string text;
  if (out.terminal) text = title_lines(api::shown(block->name));
  api::Error error = help.read_lines(
      *block,
      [&](std::string_view line) {
        if (!out.terminal || out.columns == 0) {
          text += line;
          text += kLineFeed;
          return;
        }
        for (const std::string& part : wrapped(line, out.columns)) {
          text += part;
          text += kLineFeed;
        }
      },
      out.terminal ? QUENDRAL_ESCAPE_CONTROLS : 0u);
  if (error) return fail(err, describe(path, error));
  put(out, text);
  return kViewOk;
}

// The help source that the tool builds the same help file from. Where none
// does, the body all the same, and an error. With `lf`, every CR LF as LF
// alone, the line end of the system's text files; the help file built from
// that has the same index.
int write_source(const std::string& path, bool lf, ViewOutput& out, std::string& err) {
  bool held_cr = false;  // a CR at the end of a piece, waiting for what follows
  api::Error error = api::source(path, [&](std::string_view bytes) {
    if (!lf) {
      put(out, bytes);
      return !out.failure;
    }
    std::string text;
    text.reserve(bytes.size() + 1);
    for (char byte : bytes) {
      if (held_cr && byte != kLineFeed) text += '\r';
      held_cr = byte == '\r';
      if (!held_cr) text += byte;
    }
    put(out, text);
    return !out.failure;
  });
  if (held_cr) put(out, '\r');
  if (error.status == QUENDRAL_STOPPED) return kViewOk;
  if (error) return fail(err, describe(path, error));
  return kViewOk;
}

// Counts of a run's findings, for the line that ends it.
struct Tally {
  std::size_t warnings = 0;
  std::size_t errors = 0;
};

// A finding at the line an editor shows; the help file's own line, counted
// in pieces, follows where it differs.
void put_finding(ViewOutput& out, const std::string& path, const api::HelpFile* help,
                 std::int64_t line, bool warning, std::string_view text, Tally& tally) {
  std::int64_t shown_line = help ? help->editor_line(line) : -1;
  std::string where = api::shown(path) + ":" +
                      std::to_string(shown_line > 0 ? shown_line : line) +
                      (warning ? ": warning: " : ": error: ");
  put(out, where);
  put(out, text);
  if (shown_line > 0 && shown_line != line) {
    put(out, " (help file line " + std::to_string(line) + ")");
  }
  put(out, kLineFeed);
  ++(warning ? tally.warnings : tally.errors);
}

int check(const std::string& path, ViewOutput& out, std::string& err, Tally& tally) {
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  if (!help) {
    if (error.line == 0) return fail(err, describe(path, error));
    put_finding(out, path, nullptr, error.line, false, error.message, tally);
    return kViewFailed;
  }
  quendral_status status = QUENDRAL_OK;
  for (const api::Finding& finding : help.check(&status)) {
    put_finding(out, path, &help, finding.line, finding.severity == QUENDRAL_WARNING,
                finding.text, tally);
  }
  if (status == QUENDRAL_OK) return kViewOk;
  // Findings say why the check fails; a file that could not be read says so here.
  if (status != QUENDRAL_BAD_BLOCK) {
    return fail(err, api::shown(path) + ": " + quendral_status_text(status));
  }
  return kViewFailed;
}

// "2 warnings and 1 error", as GCC ends a run; nothing when none was found.
[[maybe_unused]] std::string tally_line(const Tally& tally) {
  auto count = [](std::size_t n, std::string_view what) {
    return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
  };
  if (tally.warnings == 0 && tally.errors == 0) return "";
  if (tally.errors == 0) return count(tally.warnings, "warning") + "\n";
  if (tally.warnings == 0) return count(tally.errors, "error") + "\n";
  return count(tally.warnings, "warning") + " and " + count(tally.errors, "error") + "\n";
}

int search(const std::string& path, const api::HelpFile& help, const std::string& text,
           bool match_case, ViewOutput& out, std::string& err) {
  bool found = false;
  std::string file = api::shown(path);
  api::Error error =
      search_blocks(help, text, match_case, out.terminal ? QUENDRAL_ESCAPE_CONTROLS : 0u,
                    [&](const SearchHit& hit) {
                      found = true;
                      put(out, file + ":" + std::to_string(hit.line) + ": " +
                                   api::shown(hit.block) + ": ");
                      put(out, hit.text);
                      put(out, kLineFeed);
                    });
  if (error) return fail(err, describe(path, error));
  return found ? kViewOk : kViewFailed;
}

// The page's title: the file's own name, without its folders.
std::string page_title(const std::string& path) {
  std::size_t slash = path.find_last_of(kFolderSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

enum class Mode { list_or_show, check, source, search, html, list_names };

struct Options {
  Mode mode = Mode::list_or_show;
  std::vector<std::string> operands;
  std::string search_text;
  bool match_case = false;
  bool lf = false;
};

// The option that takes the next argument as its value, or the same
// glued to it (`-oFILE`, `--search=TEXT`).
std::optional<std::string> value_of(const std::vector<std::string>& arguments,
                                    std::size_t& at, std::string_view name) {
  const std::string& argument = arguments[at];
  if (argument == name) {
    if (at + 1 == arguments.size()) return std::nullopt;
    return arguments[++at];
  }
  return argument.substr(name.size() + (name.size() > 2 ? 1 : 0));
}

bool names_option(const std::string& argument, std::string_view name) {
  if (argument == name) return true;
  if (name.size() == 2) return argument.compare(0, 2, name) == 0;
  return argument.size() > name.size() && argument.compare(0, name.size(), name) == 0 &&
         argument[name.size()] == '=';
}

int run(const std::vector<std::string>& arguments, ViewOutput& out, std::string& err) {
  Options options;
  bool options_ended = false;
  auto set_mode = [&](Mode mode) {
    if (options.mode != Mode::list_or_show && options.mode != mode) return false;
    options.mode = mode;
    return true;
  };
  for (std::size_t at = 0; at < arguments.size(); ++at) {
    const std::string& argument = arguments[at];
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      options.operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      put(out, kUsage);
      return kViewOk;
    } else if (argument == "--version") {
      put(out, std::string(kProgram) + " " + QUENDRAL_VERSION + "\n");
      return kViewOk;
    } else if (argument == "--no-pager") {
      out.may_page = false;
    } else if (argument == "--match-case") {
      options.match_case = true;
    } else if (argument == "--lf") {
      options.lf = true;
    } else if (names_option(argument, "-o")) {
      std::optional<std::string> file = value_of(arguments, at, "-o");
      if (!file || file->empty()) return usage_error(err, "-o needs a file name");
      out.to_file = *file;
    } else if (names_option(argument, "--search")) {
      std::optional<std::string> text = value_of(arguments, at, "--search");
      if (!text) return usage_error(err, "--search needs the text to look for");
      if (!set_mode(Mode::search))
        return usage_error(
            err, "only one of --check, --source, --search, --html and --list-names");
      options.search_text = *text;
    } else if (argument == "--check" || argument == "--source" || argument == "--html" ||
               argument == "--list-names") {
      Mode mode = argument == "--check"    ? Mode::check
                  : argument == "--source" ? Mode::source
                  : argument == "--html"   ? Mode::html
                                           : Mode::list_names;
      if (!set_mode(mode)) {
        if ((options.mode == Mode::check || options.mode == Mode::source) &&
            (mode == Mode::check || mode == Mode::source)) {
          return usage_error(err, "--check and --source exclude each other");
        }
        return usage_error(
            err, "only one of --check, --source, --search, --html and --list-names");
      }
    } else {
      return usage_error(err, "unknown option " + api::shown(argument));
    }
  }
  if (options.operands.empty()) return usage_error(err, "no help file given");
  if (options.lf && options.mode != Mode::source)
    return usage_error(err, "--lf goes with --source");
  if (out.to_file && options.mode != Mode::source && options.mode != Mode::html) {
    return usage_error(err, "-o goes with --source or --html");
  }

  if (options.mode == Mode::check) {
    int status = kViewOk;
    Tally tally;
    for (const std::string& path : options.operands) {
      if (check(path, out, err, tally) != kViewOk) status = kViewFailed;
    }
    // tally line: after the command-line kit lands
    return status;
  }
  if (options.operands.size() > (options.mode == Mode::list_or_show ? 2u : 1u)) {
    return usage_error(err, "too many arguments");
  }
  const std::string& path = options.operands[0];
  if (options.mode == Mode::source) return write_source(path, options.lf, out, err);
  api::Error error;
  api::HelpFile help = api::HelpFile::open(path, &error);
  if (!help) return fail(err, describe(path, error));
  switch (options.mode) {
    case Mode::list_names:
      return list_names(help, out);
    case Mode::search:
      return search(path, help, options.search_text, options.match_case, out, err);
    case Mode::html: {
      std::string html;
      error = write_html(help, page_title(path),
                         [&](std::string_view bytes) { html += bytes; });
      if (error) return fail(err, describe(path, error));
      put(out, html);
      return kViewOk;
    }
    default:
      break;
  }
  if (options.operands.size() == 1) return list_blocks(help, out);
  return show_block(path, help, options.operands[1], out, err);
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
