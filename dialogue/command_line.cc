#include "dialogue/command_line.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "helpfile/build_passes.h"
#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "helpsource/shown_text.h"
#include "platform/console.h"
#include "platform/path.h"

namespace quendral {

namespace {

constexpr std::string_view kProgram = "quendral";
constexpr std::string_view kHelpFileExtension = ".hlp";
// As a help file name: standard output.
constexpr std::string_view kStandardOutputName = "-";

constexpr std::string_view kUsage =
    "Usage: quendral [OPTION]... SOURCE [HELPFILE]\n"
    "       quendral --check [OPTION]... SOURCE...\n"
    "       quendral --help | --version\n"
    "Build a help file from a help source: an index of its blocks, one record per\n"
    "label line ~name, followed by the text with CR LF line ends. HELPFILE is\n"
    "SOURCE with its extension replaced by .hlp unless given; - writes the help\n"
    "file to standard output. Without arguments, quendral asks for both names on\n"
    "the console.\n"
    "\n"
    "  -v, --verbose  report each step on standard error\n"
    "      --check    report what each SOURCE holds that an author should fix;\n"
    "                 write no help file\n"
    "      --strict   count warnings as errors: write no help file after one\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Diagnostics read SOURCE:LINE: warning: ... or SOURCE:LINE: error: ...\n"
    "Exit status: 0 on success, 1 on any failure, 2 for a wrong command line.\n";

constexpr std::string_view kVersion =
    "quendral " QUENDRAL_VERSION
    "\n"
    "Copyright (c) 2026 the QUENDRAL developers.\n"
    "MIT licence: you may use, copy, change and share it; it comes with no warranty.\n";

struct Options {
  bool verbose = false;
  bool check = false;
  bool strict = false;
  bool help = false;
  bool version = false;
  std::vector<std::string> operands;
};

struct Parsed {
  Options options;
  // What is wrong with the command line; empty when nothing is.
  std::string error;
};

struct LongOption {
  std::string_view name;
  bool Options::*flag;
};

constexpr std::array<LongOption, 5> kLongOptions = {{
    {"verbose", &Options::verbose},
    {"check", &Options::check},
    {"strict", &Options::strict},
    {"help", &Options::help},
    {"version", &Options::version},
}};

constexpr std::array<std::pair<char, bool Options::*>, 3> kShortOptions = {{
    {'v', &Options::verbose},
    {'h', &Options::help},
    {'V', &Options::version},
}};

// Strings put together by appending: GCC 12 at -O3 warns falsely about
// chains of operator+ that begin with a literal.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) out += part;
  return out;
}

void say(std::string_view line) {
  std::string text(line);
  text += '\n';
  // Standard error is the last resort: a failure there cannot be told.
  write_plain(kStandardError, text);
}

void say_about(std::string_view file, std::string_view what) {
  say(joined({kProgram, ": ", shown_text(file), ": ", what}));
}

// A long option by its name or an unambiguous start of it, as GNU tools take.
std::string take_long_option(std::string_view argument, Options& options) {
  std::string_view name = argument.substr(2);
  if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
    name = name.substr(0, equals);
    for (const LongOption& option : kLongOptions) {
      if (option.name == name) return joined({"option '--", name, "' takes no value"});
    }
  }
  const LongOption* found = nullptr;
  for (const LongOption& option : kLongOptions) {
    if (option.name == name) {
      found = &option;
      break;
    }
    if (option.name.starts_with(name)) {
      if (found != nullptr)
        return joined({"option '", shown_text(argument), "' is ambiguous"});
      found = &option;
    }
  }
  if (found == nullptr)
    return joined({"unrecognized option '", shown_text(argument), "'"});
  options.*(found->flag) = true;
  return {};
}

std::string take_short_options(std::string_view argument, Options& options) {
  for (char letter : argument.substr(1)) {
    auto option =
        std::find_if(kShortOptions.begin(), kShortOptions.end(),
                     [letter](const auto& entry) { return entry.first == letter; });
    if (option == kShortOptions.end()) {
      return joined(
          {"invalid option -- '", shown_text(std::string_view(&letter, 1)), "'"});
    }
    options.*(option->second) = true;
  }
  return {};
}

// Options may stand anywhere before "--"; "-" alone is an operand.
Parsed parse(const std::vector<std::string>& arguments) {
  Parsed parsed;
  bool options_ended = false;
  for (const std::string& argument : arguments) {
    if (options_ended || argument.size() < 2 || argument[0] != '-') {
      parsed.options.operands.push_back(argument);
    } else if (argument == "--") {
      options_ended = true;
    } else {
      parsed.error = argument[1] == '-' ? take_long_option(argument, parsed.options)
                                        : take_short_options(argument, parsed.options);
      if (!parsed.error.empty()) return parsed;
    }
  }
  const Options& options = parsed.options;
  if (options.help || options.version) return parsed;
  if (options.operands.empty()) {
    parsed.error = "missing SOURCE";
  } else if (!options.check && options.operands.size() > 2) {
    parsed.error = joined({"too many arguments: ", shown_text(options.operands[2])});
  }
  return parsed;
}

std::string diagnostic_text(const Diagnostic& diagnostic) {
  std::string name = joined({"'", shown_text(diagnostic.name), "'"});
  std::string value = std::to_string(diagnostic.value);
  std::string most = std::to_string(kLineNumberMax);
  switch (diagnostic.kind) {
    case DiagnosticKind::duplicate_label:
      return joined({"label ", name, " is also on line ", value,
                     "; its block cannot be found by name"});
    case DiagnosticKind::empty_label:
      return "label line without a name";
    case DiagnosticKind::long_label_name:
      return joined({"label ", name, " has ", value, " characters; the format promises ",
                     std::to_string(kAdvisedNameMax)});
    case DiagnosticKind::text_after_label_name:
      return joined({"text after label ", name, " is not part of its name"});
    case DiagnosticKind::long_label_line:
      return joined({"label line ", name, " is longer than ", std::to_string(kPieceMax),
                     " bytes; the rest of the line is body text"});
    case DiagnosticKind::text_after_ctrl_z:
      return joined({"Ctrl-Z ends the text here; the ", value,
                     diagnostic.value == 1 ? " byte" : " bytes", " after it ",
                     diagnostic.value == 1 ? "is" : "are", " left out"});
    case DiagnosticKind::nul_byte:
      return "NUL byte; the rest of its line piece is left out";
    case DiagnosticKind::no_labels:
      return "no label lines; the help file has no index";
    case DiagnosticKind::block_start_too_large:
      return joined({"block ", name, " would start at help file line ", value,
                     "; help file line numbers end at ", most});
    case DiagnosticKind::block_too_long:
      return joined({"block ", name, " has more than ", most, " lines"});
  }
  return {};
}

// The build's steps and findings, on standard error.
class Reporter final : public BuildProgress {
 public:
  Reporter(const Options& options, std::string_view source)
      : options_(options), source_(shown_text(source)) {}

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
    std::string line = diagnostic.line > 0 ? std::to_string(diagnostic.line) + ":" : "";
    say(joined({source_, ":", line,
                error ? " error: " : " warning: ", diagnostic_text(diagnostic)}));
  }
  bool go_on() override { return !failed(); }
  bool wants_diagnostics() const override { return true; }

  void step(std::string_view message) const {
    if (options_.verbose) say(message);
  }
  bool failed() const { return errors_ > 0 || (options_.strict && warnings_ > 0); }

 private:
  const Options& options_;
  std::string source_;
  int warnings_ = 0;
  int errors_ = 0;
};

int check_sources(const Options& options) {
  int status = kExitSuccess;
  for (const std::string& name : options.operands) {
    Opened<HelpSource> source = HelpSource::open(name);
    if (!source) {
      say_about(name, joined({"cannot open: ", describe(source.failure())}));
      status = kExitFailure;
      continue;
    }
    Reporter reporter(options, name);
    count_labels(*source, &reporter);
    if (source->read_failed()) {
      say_about(name,
                joined({"cannot read: ",
                        describe(OpenFailure{source->status().system_code(), {}})}));
      status = kExitFailure;
    } else if (reporter.failed()) {
      status = kExitFailure;
    }
  }
  return status;
}

// The help file named on the command line, or why there is none.
Opened<HelpFile> open_output(const std::string& name, const HelpSource& source) {
  std::optional<FileIdentity> source_identity = source.identity();
  if (name == kStandardOutputName) {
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

// After a failure: a help file written in place had lost what it held when
// its first byte was written, and that is said too.
int fail_build(HelpSource& source, HelpFile& help, std::string_view shown_help_name) {
  source.close();
  if (help.replacement.in_place_emptied()) {
    say_about(shown_help_name, "was written in place; what it held before is lost");
  }
  discard_help_file(help);
  return kExitFailure;
}

int build(const Options& options) {
  const std::string& source_name = options.operands[0];
  std::string help_name = options.operands.size() > 1
                              ? options.operands[1]
                              : default_help_file_name(source_name);
  if (help_name == source_name) {
    say_about(help_name, "the help file cannot be the help source");
    return kExitFailure;
  }
  Opened<HelpSource> source = HelpSource::open(source_name);
  if (!source) {
    say_about(source_name, joined({"cannot open: ", describe(source.failure())}));
    return kExitFailure;
  }
  std::string shown_help_name =
      help_name == kStandardOutputName ? "standard output" : help_name;
  Opened<HelpFile> help = open_output(help_name, *source);
  if (!help) {
    say_about(shown_help_name, joined({"cannot create: ", describe(help.failure())}));
    return kExitFailure;
  }

  Reporter reporter(options, source_name);
  switch (build_help_file(*source, *help, reporter)) {
    case BuildOutcome::written:
      break;
    case BuildOutcome::source_unreadable:
      say_about(source_name,
                joined({"cannot read: ",
                        describe(OpenFailure{source->status().system_code(), {}})}));
      return fail_build(*source, *help, shown_help_name);
    case BuildOutcome::source_changed:
      say_about(source_name, "changed while it was read; build again");
      return fail_build(*source, *help, shown_help_name);
    case BuildOutcome::too_many_lines:  // its diagnostic said why
      return fail_build(*source, *help, shown_help_name);
    case BuildOutcome::stopped:
      say_about(shown_help_name, "not written: warnings count as errors with --strict");
      return fail_build(*source, *help, shown_help_name);
  }
  reporter.step("Closing Files..");
  source->close();
  if (!close_help_file(*help)) {
    say_about(shown_help_name,
              joined({"cannot write: ",
                      describe(OpenFailure{help->status.system_code(), {}})}));
    return fail_build(*source, *help, shown_help_name);
  }
  reporter.step("Finished.");
  return kExitSuccess;
}

}  // namespace

std::string default_help_file_name(const std::string& source) {
  return with_extension(source, kHelpFileExtension);
}

int run_command_line(const std::vector<std::string>& arguments) {
  Parsed parsed = parse(arguments);
  if (!parsed.error.empty()) {
    say(joined({kProgram, ": ", parsed.error}));
    say("Try 'quendral --help' for more information.");
    return kExitUsage;
  }
  const Options& options = parsed.options;
  if (options.help || options.version) {
    bool written = write_plain(kStandardOutput, options.help ? kUsage : kVersion);
    if (!written) say(joined({kProgram, ": write error: ", last_failure_reason()}));
    return written ? kExitSuccess : kExitFailure;
  }
  return options.check ? check_sources(options) : build(options);
}

}  // namespace quendral
