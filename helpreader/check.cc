#include "helpreader/check.h"

#include <algorithm>
#include <unordered_map>

namespace quendral {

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

  // Indistinguishable from a help source without labels whose first lines
  // look like records, which the tool writes as it is; hence a warning.
  if (index.records.empty() && index.record_like_body_lines > 0) {
    findings.push_back({1, true,
                        "looks like an index record, but the file holds no label line: "
                        "a truncated help file?"});
  }

  std::stable_sort(findings.begin(), findings.end(),
                   [](const Finding& a, const Finding& b) { return a.line < b.line; });
  return findings;
}

}  // namespace quendral
