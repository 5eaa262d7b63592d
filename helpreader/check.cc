#include "helpreader/check.h"

#include <algorithm>
#include <unordered_map>

#include "helpfile/format.h"

namespace quendral {

namespace {

// The first of each layout that the tool never writes: a record laid out
// otherwise, records out of the order of their blocks, a line ended by a
// line feed alone.
void add_layout_findings(const HelpIndex& index, std::vector<Finding>& findings) {
  for (const HelpRecord& record : index.records) {
    if (!record.as_written) {
      findings.push_back({record.line, true,
                          "the record of " + quoted_name(record.name) +
                              " is not laid out as quendral writes records"});
      break;
    }
  }
  for (std::size_t j = 1; j < index.records.size(); ++j) {
    const HelpRecord& before = index.records[j - 1];
    const HelpRecord& record = index.records[j];
    if (record.start != before.start + before.count + 1) {
      findings.push_back({record.line, true,
                          "block " + quoted_name(record.name) +
                              " does not follow the block of the record before; "
                              "quendral writes the records in the order of their "
                              "blocks"});
      break;
    }
  }
  if (index.first_bare_line_feed > 0) {
    findings.push_back({index.first_bare_line_feed, true,
                        "a line feed without a CR ends this line; quendral ends every "
                        "line with CR LF"});
  }
}

}  // namespace

std::vector<Finding> check_help_file(const HelpIndex& index) {
  std::vector<Finding> findings;
  // The record line that names each label line, 0 for none.
  std::vector<std::int64_t> named_by(index.labels.size(), 0);
  for (const HelpRecord& record : index.records) {
    if (std::optional<std::string> problem = record_problem(index, record)) {
      findings.push_back({record.line, false, std::move(*problem)});
    }
    if (!record.label || index.labels[*record.label].name != record.name) continue;
    std::int64_t& owner = named_by[*record.label];
    if (owner != 0) {
      findings.push_back({record.line, false,
                          "block " + quoted_name(record.name) +
                              " has the label line (line " +
                              std::to_string(record.start - 1) +
                              ") of the record on line " + std::to_string(owner)});
    } else {
      owner = record.line;
    }
  }

  std::unordered_map<std::string_view, std::int64_t> first_with_name;
  for (std::size_t i = 0; i < index.labels.size(); ++i) {
    const BodyLabel& label = index.labels[i];
    if (named_by[i] == 0) {
      findings.push_back(
          {label.line, false,
           "label line " + quoted_name(label.name) + " has no index record"});
    }
    auto [first, fresh] = first_with_name.emplace(label.name, label.line);
    if (!fresh) {
      findings.push_back({label.line, true,
                          "label lines " + std::to_string(first->second) + " and " +
                              std::to_string(label.line) + " both name " +
                              quoted_name(label.name) + "; lookups find the first"});
    }
  }

  // Cut before its last label lines, a help file can read as one with fewer
  // blocks whose body begins with the records of those cut away; cut before
  // its first label line, as one without blocks. Either way the first body
  // line is then a record as the tool writes it, for a block past the end.
  // A help source could begin so, but such a source is rare enough that a
  // cut is the likelier reading.
  if (const std::optional<HelpRecord>& left = index.body_record;
      left && left->start - 1 > index.last_line) {
    findings.push_back({static_cast<std::int64_t>(index.records.size()) + 1, false,
                        "an index record for a block at line " +
                            std::to_string(left->start) + ", but the file ends at line " +
                            std::to_string(index.last_line) + ": a help file cut short"});
  }
  // Cut inside its first record: one line without a line end.
  if (index.records.empty() && index.labels.empty() && !index.first_line.empty() &&
      !index.first_line_ended && begins_record_as_written(index.first_line)) {
    findings.push_back({1, false,
                        "the file is one line without a line end that begins like an "
                        "index record: a help file cut short"});
  }

  // The tool keeps a help source's last line as it is, so a file cut inside
  // its last line, or just before the line end, reads as sound: say so.
  if (!index.records.empty() && index.read_whole && !index.ends_with_line_feed &&
      index.last_line > static_cast<std::int64_t>(index.records.size())) {
    findings.push_back({index.last_line, true,
                        "the last line has no line end: the help file is cut short "
                        "unless its help source ended so"});
  }

  // What the tool never writes, though every lookup finds its block: worth
  // a word once nothing is wrong.
  if (std::all_of(findings.begin(), findings.end(),
                  [](const Finding& finding) { return finding.warning; })) {
    add_layout_findings(index, findings);
  }

  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

}  // namespace quendral
