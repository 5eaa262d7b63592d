/*
 * Runs the interactive session. After the banner it asks on the console for a help source until
 * one opens, then for a help file name until one can be created, and hands both to build_help_file
 * with a ConsoleProgress that prints each pass. Answers come from read_answer one word at a time,
 * so input that ends at either prompt ends the run with status 1. After both files are open, a
 * failed build goes through abandon, which closes the source and discards the help file; give_up
 * then prints the message and the closing blank lines and returns 1.
 */
#include "dialogue/dialogue.h"

#include <string_view>

#include "helpfile/build_passes.h"
#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "helpsource/label.h"

namespace quendral {

namespace {

// Written one entry at a time in this order, each starting with its own line break.
constexpr std::string_view kBanner[] = {
    "\nQUENDRAL  -- Help File Scanner/Builder",
    "\nTurns a help source into an indexed help file for a help viewer.",
    "\nCopyright (c) 2026 the QUENDRAL developers; MIT licence.",
    "\n",
    "\nThis program will scan an ascii input file looking for blocks",
    "\nof text which will be used by the help manager package as a",
    "\nhelp screen.  Blocks of text are delimited by labels where a",
    "\nlabel is:",
    "\n          ~labeltext\\n",
    "\n ",
    "\nThe tilde character (~) must be the first character in a line",
    "\nand no other text must follow the labeltext on the label line.",
    "\nThe label text can be up to 19 characters.",
    "\nAscii text lines that follow the label line up to the next label",
    "\nare considered part of a block which belongs to the starting",
    "\nlabel.  The end of file delimits the last block of the input file.",
    "\n\n",
};

constexpr std::string_view kEnd = "\n\n";
constexpr std::string_view kRewinding = "\nRewinding input file..";

// The build's steps as the console shows them.
class ConsoleProgress final : public BuildProgress {
 public:
  explicit ConsoleProgress(ConsoleOutput& console) : console_(console) {}
  void rewinding() override { console_.write_message(kRewinding); }
  void counting_labels() override { console_.write_message("\nCounting Labels.."); }
  void labels_counted(std::int64_t labels) override {
    console_.write_message("\nTotal help labels = " + std::to_string(labels));
  }
  void writing_index() override {
    console_.write_message("\nWriting output file header info...");
  }
  void writing_body() override {
    console_.write_message("\nWriting output file help text...");
  }

 private:
  ConsoleOutput& console_;
};

// Example: about_file("a.src", "not found.") gives "\nFile [ a.src ] not found.".
std::string about_file(std::string_view name, std::string_view what) {
  std::string message = "\nFile [ ";
  message += name;
  message += " ] ";
  message += what;
  return message;
}

// Ends a run that cannot go on.
int give_up(ConsoleOutput& console, std::string_view message) {
  console.write_message(message);
  console.write_message(kEnd);
  // Every caller returns this status directly, so each give-up ends the run with 1.
  return 1;
}

int input_ended(ConsoleOutput& console) {
  return give_up(console, "\nInput ended before a file name was given.");
}

// An open file and the name it was opened by, as the user typed it.
template <typename File>
struct Named {
  std::string name;
  File file;
};

std::optional<Named<HelpSource>> ask_for_help_source(ConsoleInput& input,
                                                     ConsoleOutput& console) {
  for (;;) {
    console.write_message("\nWhat is the complete input file path and name? ");
    std::optional<std::string> name = read_answer(input);
    // Input that ends before a name is typed is the only way out besides an open source; a name
    // that will not open is reported and asked for again.
    if (!name) return std::nullopt;
    if (Expected<HelpSource> source = HelpSource::open(*name)) {
      return Named<HelpSource>{std::move(*name), std::move(*source)};
    }
    console.write_message(about_file(*name, "not found."));
  }
}

std::optional<Named<HelpFile>> ask_for_help_file(ConsoleInput& input,
                                                 ConsoleOutput& console,
                                                 const Named<HelpSource>& source) {
  const std::string& input_name = source.name;
  // Taken once from the open source; when it is absent, only the typed-name comparison guards
  // against writing over the source.
  std::optional<FileIdentity> source_identity = source.file.identity();
  for (;;) {
    console.write_message("\nWhat output file name do you want? ");
    std::optional<std::string> answer = read_answer(input);
    if (!answer) return std::nullopt;
    const std::string& name = *answer;
    // The typed names are compared as text, so "./a.src" against "a.src" passes here, and only the
    // identity check below can catch it.
    if (name == input_name) {
      console.write_message("\nInput and output can't be same name");
      continue;
    }
    // Another path to the help source would empty it.
    if (source_identity && is_same_file(name, *source_identity)) {
      console.write_message("\nInput and output can't be same file");
      continue;
    }
    // The transcript would be written into it, or over it.
    if (names_console_file(name)) {
      console.write_message(about_file(name, "could not be created."));
      continue;
    }
    if (Expected<HelpFile> help = open_help_file(name, source_identity)) {
      return Named<HelpFile>{name, std::move(*help)};
    }
    console.write_message(about_file(name, "could not be created."));
  }
}

// Closes both files after a failure. Nothing incomplete is left to be
// trusted: the file the help file was to replace stays as it was.
int abandon(HelpSource& source, HelpFile& help, ConsoleOutput& console,
            std::string_view message) {
  source.close();
  discard_help_file(help);
  return give_up(console, message);
}

}  // namespace

std::optional<std::string> read_answer(ConsoleInput& input) {
  int c = input.peek();
  // A negative peek counts as the end of input, and each take consumes the byte just peeked.
  // Example: the input "  in.src out.hlp" yields "in.src" and leaves " out.hlp" for the next
  // prompt.
  while (c >= 0 && is_white_space(static_cast<char>(c))) {
    input.take();
    c = input.peek();
  }
  if (c < 0) return std::nullopt;
  std::string word;
  while (c >= 0 && !is_white_space(static_cast<char>(c))) {
    word += static_cast<char>(c);
    input.take();
    c = input.peek();
  }
  return word;
}

int run_dialogue(ConsoleInput& input, ConsoleOutput& console) {
  for (std::string_view message : kBanner) console.write_message(message);

  std::optional<Named<HelpSource>> input_file = ask_for_help_source(input, console);
  if (!input_file) return input_ended(console);
  // These point into the optionals above, which stay alive until the function returns.
  HelpSource* source = &input_file->file;
  const std::string& input_name = input_file->name;

  std::optional<Named<HelpFile>> output_file =
      ask_for_help_file(input, console, *input_file);
  if (!output_file) {
    // No help file is open yet, so only the source is closed.
    source->close();
    return input_ended(console);
  }
  HelpFile* help = &output_file->file;
  const std::string& output_name = output_file->name;

  ConsoleProgress progress(console);
  switch (build_help_file(*source, *help, progress)) {
    case BuildOutcome::written:
    case BuildOutcome::stopped:  // the console never stops a build
      break;
    // Both ways the source can fail are told to the user alike, as a source that could not be
    // read.
    case BuildOutcome::source_unreadable:
    case BuildOutcome::source_changed:
      return abandon(*source, *help, console,
                     about_file(input_name, "could not be read."));
    case BuildOutcome::too_many_lines:
      return abandon(*source, *help, console,
                     "\nToo many lines: help file line numbers would exceed " +
                         std::to_string(kLineNumberMax) + ".");
  }

  console.write_message("\nClosing Files..");
  // The source is closed before the help file. A help file that cannot be closed is discarded,
  // like an abandoned one, before its name is reported.
  source->close();
  if (!close_help_file(*help)) {
    discard_help_file(*help);
    return give_up(console, about_file(output_name, "could not be written."));
  }
  console.write_message("\nFinished.");
  console.write_message(kEnd);
  return 0;
}

}  // namespace quendral
