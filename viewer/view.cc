#include "viewer/view.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "helpfile/format.h"
#include "helpreader/check.h"
#include "helpreader/help_reader.h"
#include "platform/dos_text.h"

namespace quendral {

namespace {

constexpr std::string_view kProgram = "quendral-view";
constexpr std::string_view kUsage =
    "Usage: quendral-view FILE           list the blocks of a help file: name, start, "
    "count\n"
    "       quendral-view FILE NAME      print the lines of block NAME\n"
    "       quendral-view --check FILE   verify that the index describes the body\n"
    "       quendral-view --help | --version\n"
    "\n"
    "--check prints one line per problem, \"LINE: what is wrong\", and exits 1 when\n"
    "there is any; duplicate names are warned about. Put -- before a NAME that\n"
    "begins with a hyphen.\n";
// Columns of the block list, as wide as the index's own.
constexpr std::size_t kListNameWidth = kRecordNameWidth;
constexpr std::size_t kListNumberWidth = kRecordNumberWidth;
constexpr std::size_t kSuggestionsMax = 3;

int fail(std::string& err, std::string_view text) {
  err += std::string(kProgram) + ": " + std::string(text) + "\n";
  return kViewFailed;
}

int usage_error(std::string& err, std::string_view text) {
  err += std::string(kProgram) + ": " + std::string(text) + "\n" + std::string(kUsage);
  return kViewUsage;
}

std::string describe(const std::string& path, const ReadError& error) {
  std::string where = path + ": ";
  if (error.line > 0) where += "line " + std::to_string(error.line) + ": ";
  return where + error.message;
}

void pad_to(std::string& out, std::size_t width, std::string_view text, bool right) {
  std::size_t fill = text.size() < width ? width - text.size() : 0;
  if (!right) out += text;
  out.append(fill, ' ');
  if (right) out += text;
}

int list_blocks(const HelpIndex& index, std::string& out) {
  std::size_t width = kListNameWidth;
  for (const HelpRecord& record : index.records)
    width = std::max(width, record.name.size());
  for (const HelpRecord& record : index.records) {
    pad_to(out, width, record.name, false);
    out += "  ";
    pad_to(out, kListNumberWidth, std::to_string(record.start), true);
    out += "  ";
    pad_to(out, kListNumberWidth, std::to_string(record.count), true);
    out += kLineFeed;
  }
  return kViewOk;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t above = row[j];
      row[j] = std::min(
          {above + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The nearest distinct names, nearest first, ties in index order.
std::vector<std::string_view> closest_names(const HelpIndex& index,
                                            std::string_view name) {
  std::vector<std::pair<std::size_t, std::string_view>> ranked;
  for (const HelpRecord& record : index.records) {
    bool seen = std::any_of(ranked.begin(), ranked.end(), [&](const auto& entry) {
      return entry.second == record.name;
    });
    if (!seen) ranked.emplace_back(edit_distance(name, record.name), record.name);
  }
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string_view> names;
  for (std::size_t i = 0; i < ranked.size() && i < kSuggestionsMax; ++i) {
    names.push_back(ranked[i].second);
  }
  return names;
}

int show_block(const std::string& path, const HelpIndex& index, const std::string& name,
               std::string& out, std::string& err) {
  const HelpRecord* record = find_record(index, name);
  if (record == nullptr) {
    std::string text = path + ": no block named " + quoted_name(name);
    std::vector<std::string_view> closest = closest_names(index, name);
    if (closest.empty()) text += "; the file has no blocks";
    for (std::size_t i = 0; i < closest.size(); ++i) {
      text += (i == 0 ? "; closest: " : ", ") + quoted_name(closest[i]);
    }
    return fail(err, text);
  }
  Result<std::vector<std::string>> lines = read_block(index, *record);
  if (!lines.ok()) return fail(err, describe(path, lines.error()));
  for (const std::string& line : lines.value()) out += line;
  // A last piece without a line feed was continued in the help file by the
  // next block's label line; here the block ends the line.
  if (!out.empty() && out.back() != kLineFeed) out += kLineFeed;
  return kViewOk;
}

int check(const std::string& path, std::string& out, std::string& err) {
  Result<HelpIndex> index = open_help_index(path);
  if (!index.ok()) {
    if (index.error().line == 0) return fail(err, describe(path, index.error()));
    out += std::to_string(index.error().line) + ": " + index.error().message + "\n";
    return kViewFailed;
  }
  bool sound = true;
  for (const Finding& finding : check_help_file(index.value())) {
    out += std::to_string(finding.line) + ": " + (finding.warning ? "warning: " : "") +
           finding.text + "\n";
    sound = sound && finding.warning;
  }
  return sound ? kViewOk : kViewFailed;
}

}  // namespace

int run_view(const std::vector<std::string>& arguments, std::string& out,
             std::string& err) {
  bool checking = false;
  bool options_ended = false;
  std::vector<std::string> operands;
  for (const std::string& argument : arguments) {
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else if (argument == "--help" || argument == "-h") {
      out += kUsage;
      return kViewOk;
    } else if (argument == "--version") {
      out += std::string(kProgram) + " " + QUENDRAL_VERSION + "\n";
      return kViewOk;
    } else if (argument == "--check") {
      checking = true;
    } else {
      return usage_error(err, "unknown option " + argument);
    }
  }
  if (operands.empty()) return usage_error(err, "no help file given");
  if (operands.size() > (checking ? 1u : 2u))
    return usage_error(err, "too many arguments");

  const std::string& path = operands[0];
  if (checking) return check(path, out, err);
  Result<HelpIndex> index = open_help_index(path);
  if (!index.ok()) return fail(err, describe(path, index.error()));
  if (operands.size() == 1) return list_blocks(index.value(), out);
  return show_block(path, index.value(), operands[1], out, err);
}

}  // namespace quendral
