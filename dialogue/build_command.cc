/*
 * Checks help sources and builds a help file from one. check_sources runs only the label count
 * over each source so that its findings are told. build_from_command_line opens the source and the
 * output, runs build_help_file with a Reporter, then closes the help file or discards it. Reporter
 * turns progress into step lines shown with verbose, and findings into warning or error messages.
 * It also counts them, so the passes stop after an error, or after any warning with strict.
 * open_output refuses an output that is the source itself or a console stream's file.
 */
#include "dialogue/build_command.h"

#include <cstdint>
#include <string_view>

#include "cli/exit_status.h"
#include "dialogue/diagnostic_text.h"
#include "helpfile/build_passes.h"
#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "platform/console.h"
#include "platform/path.h"
#include "platform/status.h"

namespace quendral {

namespace {

constexpr std::string_view kHelpFileExtension = ".hlp";
// As a help file name: standard output.
constexpr std::string_view kStandardOutputName = "-";

// A failure to open, read or write, as every message states one.
Status failed(Operation operation, const OpenFailure& failure) {
  // A non-empty refusal means this code declined the file, so its wording replaces a system error.
  if (!failure.refusal.empty()) {
    return Status::refused(operation, std::string(failure.refusal));
  }
  return Status::system(operation, failure.system_error);
}

// The build's steps and findings, on standard error.
class Reporter final : public BuildProgress {
 public:
  Reporter(const BuildOptions& options, std::string_view source, Messages& messages)
      : options_(options), source_(source), messages_(messages) {}

  void rewinding() override { step("Rewinding input file.."); }
  void counting_labels() override { step("Counting Labels.."); }
  void labels_counted(std::int64_t labels) override {
    step(joined({"Total help labels = ", std::to_string(labels)}));
  }
  void writing_index() override { step("Writing output file header info..."); }
  void writing_body() override { step("Writing output file help text..."); }
  void found(const Diagnostic& diagnostic) override {
    bool error = is_error(diagnostic.kind);
    (error ? errors_ : warnings_) += 1;
    messages_.finding(source_, diagnostic.line,
                      error ? Severity::error : Severity::warning,
                      diagnostic_text(diagnostic));
  }
  // Returning false once failed() holds tells the passes to stop; with strict a single warning is
  // enough.
  bool go_on() override { return !failed(); }
  bool wants_diagnostics() const override { return true; }

  void step(std::string_view message) const {
    if (options_.verbose) messages_.say(message);
  }
  bool failed() const { return errors_ > 0 || (options_.strict && warnings_ > 0); }

 private:
  const BuildOptions& options_;
  std::string_view source_;
  Messages& messages_;
  int warnings_ = 0;
  int errors_ = 0;
};

// The help file named on the command line, or why there is none.
Opened<HelpFile> open_output(const std::string& name, const HelpSource& source) {
  // The source's identity, when known, lets both standard output and a named output be compared
  // with the source as files, not only by name.
  std::optional<FileIdentity> source_identity = source.identity();
  if (name == kStandardOutputName) {
    // "-" writes to a duplicate of standard output, which is refused when it is the source file
    // itself.
    FileHandle output = duplicate(kStandardOutput);
    if (!output.is_open()) return OpenFailure::from_system();
    std::optional<FileStatus> status = status_of(output);
    if (status && source_identity && status->identity == *source_identity) {
      return OpenFailure::refused("standard output is the help source");
    }
    return help_file_on(std::move(output));
  }
  if (source_identity && names_file(name, *source_identity)) {
    return OpenFailure::refused("it is the help source under another name");
  }
  if (names_console_file(name)) {
    return OpenFailure::refused("standard input, output or error uses it");
  }
  return open_help_file(name, source_identity);
}

}  // namespace

int check_sources(const std::vector<std::string>& sources, const BuildOptions& options,
                  Messages& messages) {
  int status = kExitSuccess;
  for (const std::string& name : sources) {
    // Each source is checked on its own; a failure to open or read marks the status failed, and
    // the loop goes on to the next source.
    Opened<HelpSource> source = HelpSource::open(name);
    if (!source) {
      messages.fail_about(name, failed(Operation::open, source.failure()));
      status = kExitFailure;
      continue;
    }
    Reporter reporter(options, name, messages);
    // Only the label count pass runs, so findings are reported and nothing is written.
    count_labels(*source, &reporter);
    // A read error is reported instead of the findings' outcome, even if findings were also told.
    if (source->read_failed()) {
      messages.fail_about(name, Status::system(Operation::read, source->read_error()));
      status = kExitFailure;
    } else if (reporter.failed()) {
      status = kExitFailure;
    }
  }
  return status;
}

int build_from_command_line(const std::string& source_name,
                            const std::optional<std::string>& help_name_given,
                            const BuildOptions& options, Messages& messages) {
  // Without an output name, the source's name with the .hlp extension applied by with_extension is
  // used.
  std::string help_name = help_name_given.value_or(default_help_file_name(source_name));
  // Equal names are refused before anything is opened; other names for the same file are caught
  // later by open_output.
  if (help_name == source_name) {
    messages.fail_about(help_name, "the help file cannot be the help source");
    return kExitFailure;
  }
  Opened<HelpSource> source = HelpSource::open(source_name);
  if (!source) {
    messages.fail_about(source_name, failed(Operation::open, source.failure()));
    return kExitFailure;
  }
  // Messages name standard output in words rather than as "-".
  std::string shown_help_name =
      help_name == kStandardOutputName ? "standard output" : help_name;
  Opened<HelpFile> help = open_output(help_name, *source);
  if (!help) {
    messages.fail_about(shown_help_name, failed(Operation::create, help.failure()));
    return kExitFailure;
  }
  // After a failure: a help file written in place had lost what it held when
  // its first byte was written, and that is said too.
  auto fail_build = [&] {
    source->close();
    if (help->replacement.in_place_emptied()) {
      messages.fail_about(shown_help_name,
                          "was written in place; what it held before is lost");
    }
    // Every failure after the output has opened, a failed close included, ends here, so the help
    // file is discarded and the source closed.
    discard_help_file(*help);
    return kExitFailure;
  };

  Reporter reporter(options, source_name, messages);
  // Only written goes on to closing; every other outcome fails the build.
  switch (build_help_file(*source, *help, reporter)) {
    case BuildOutcome::written:
      break;
    case BuildOutcome::source_unreadable:
      messages.fail_about(source_name,
                          Status::system(Operation::read, source->read_error()));
      return fail_build();
    case BuildOutcome::source_changed:
      messages.fail_about(source_name, "changed while it was read; build again");
      return fail_build();
    case BuildOutcome::too_many_lines:  // its diagnostic said why
      return fail_build();
    case BuildOutcome::stopped:
      messages.fail_about(shown_help_name,
                          "not written: warnings count as errors with --strict");
      return fail_build();
  }
  // Step lines appear only with verbose, through Reporter::step.
  reporter.step("Closing Files..");
  source->close();
  // Closing can still fail on a write, so "Finished." and success come only after it.
  if (!close_help_file(*help)) {
    messages.fail_about(shown_help_name,
                        Status::system(Operation::write, help->write_error));
    return fail_build();
  }
  reporter.step("Finished.");
  return kExitSuccess;
}

std::string default_help_file_name(const std::string& source) {
  return with_extension(source, kHelpFileExtension);
}

}  // namespace quendral
