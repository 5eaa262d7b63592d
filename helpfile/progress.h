// What a front end hears of a build: each step as it begins, and what the
// census finds that the author of the help source should know.
#pragma once

#include <cstdint>
#include <string_view>

namespace quendral {

enum class DiagnosticKind {
  // Warnings: the help file is written all the same.
  duplicate_label,  // value: the line of the first label of that name
  empty_label,
  long_label_name,  // value: the name's length
  text_after_label_name,
  long_label_line,    // the rest of the line becomes body text
  text_after_ctrl_z,  // value: the bytes left out
  nul_byte,           // the rest of its piece is left out
  no_labels,          // the help file has no index
  // Errors: no help file can be written.
  block_start_too_large,  // value: the help file line the block would start on
  block_too_long,         // value: its body lines, counted as far as needed
};

inline bool is_error(DiagnosticKind kind) {
  return kind == DiagnosticKind::block_start_too_large ||
         kind == DiagnosticKind::block_too_long;
}

struct Diagnostic {
  DiagnosticKind kind;
  // The help source's own line, counted from 1 in line feeds: a long line
  // read as several pieces is one line. 0 for the file as a whole.
  std::int64_t line = 0;
  // The label concerned, where there is one.
  std::string_view name;
  std::int64_t value = 0;
};

// One call as each step begins, so that the dialogue can show its messages
// and another front end its own.
class BuildProgress {
 public:
  virtual void rewinding() {}
  virtual void counting_labels() {}
  // Whether found() is wanted at all: the census looks for what it reports
  // only then.
  virtual bool wants_diagnostics() const { return false; }
  virtual void found(const Diagnostic& /*diagnostic*/) {}
  virtual void labels_counted(std::int64_t /*labels*/) {}
  // Asked once the census is done: false stops the build before anything is
  // written.
  virtual bool go_on() { return true; }
  virtual void writing_index() {}
  virtual void writing_body() {}

 protected:
  BuildProgress() = default;
  BuildProgress(const BuildProgress&) = default;
  BuildProgress& operator=(const BuildProgress&) = default;
  ~BuildProgress() = default;
};

}  // namespace quendral
