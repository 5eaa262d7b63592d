/*
 * Parses a program's arguments GNU style, in one left-to-right pass, into options and operands.
 * parse_options builds a Parser that appends the standard help and version specs after the
 * program's own. Each argument becomes an operand, ends option parsing, or goes to take_long or
 * take_short. Those record options through give and stop the walk through fail at the first error.
 * CommandLine then answers given and value from the list that was recorded.
 */
#include "cli/options.h"

#include <algorithm>

#include "cli/messages.h"
#include "platform/shown_text.h"

namespace quendral {

namespace {

constexpr OptionSpec kStandardOptions[] = {
    {kHelpOption, 'h', false},
    {kVersionOption, 'V', false},
};

constexpr std::string_view kEndOfOptions = "--";
constexpr std::string_view kLongPrefix = "--";

// Walks the arguments once; each step takes an option and, where it takes a
// value from the next argument, that one too.
class Parser {
 public:
  Parser(std::span<const OptionSpec> options, const std::vector<std::string>& arguments)
      : arguments_(arguments) {
    options_.assign(options.begin(), options.end());
    options_.insert(options_.end(), std::begin(kStandardOptions),
                    std::end(kStandardOptions));
  }

  ParsedCommandLine parse() {
    bool options_ended = false;
    // The loop stops as soon as fail has set an error, so arguments after a bad one are recorded
    // neither as options nor as operands.
    for (next_ = 0; next_ < arguments_.size() && parsed_.error.empty();) {
      const std::string& argument = arguments_[next_++];
      // Anything after "--", anything shorter than two bytes (so a lone "-"), and anything that
      // does not start with '-' is an operand.
      if (options_ended || argument.size() < 2 || argument[0] != '-') {
        parsed_.command_line.operands.push_back(argument);
      } else if (argument == kEndOfOptions) {
        options_ended = true;
      } else if (argument.starts_with(kLongPrefix)) {
        take_long(argument);
      } else {
        take_short(argument);
      }
    }
    // parsed_ is moved out, so a Parser serves one parse only.
    return std::move(parsed_);
  }

 private:
  void take_long(std::string_view argument) {
    std::string_view name = argument.substr(kLongPrefix.size());
    std::optional<std::string_view> value;
    // "--out=x" splits into name "out" and value "x"; an empty value after '=' still counts as a
    // value given.
    if (std::size_t equals = name.find('='); equals != std::string_view::npos) {
      value = name.substr(equals + 1);
      name = name.substr(0, equals);
    }
    // The option of that exact name, else the only one it starts.
    const OptionSpec* found = nullptr;
    bool ambiguous = false;
    // An exact match ends the search and clears ambiguity; each later prefix match after an
    // earlier one marks it ambiguous. With "verbose" among the options, "--ver" also starts
    // "version" and is ambiguous, while "--verb" finds verbose alone.
    for (const OptionSpec& option : options_) {
      if (option.name == name) {
        found = &option;
        ambiguous = false;
        break;
      }
      if (option.name.starts_with(name)) {
        ambiguous = ambiguous || found != nullptr;
        found = &option;
      }
    }
    if (ambiguous) return fail({"option '", shown_text(argument), "' is ambiguous"});
    if (found == nullptr)
      return fail({"unrecognized option '", shown_text(argument), "'"});
    if (!found->takes_value) {
      if (value) return fail({"option '--", found->name, "' takes no value"});
      return give(*found, {});
    }
    // Without '=', a value-taking long option takes the next argument whatever it looks like, even
    // one that starts with '-'.
    if (value) return give(*found, *value);
    if (next_ == arguments_.size()) {
      return fail({"option '--", found->name, "' requires an argument"});
    }
    give(*found, arguments_[next_++]);
  }

  void take_short(std::string_view argument) {
    // Bundled letters are taken in turn: "-vo file" gives v, then o with "file", and "-ofile"
    // gives o with "file".
    for (std::size_t at = 1; at < argument.size(); ++at) {
      char letter = argument[at];
      // Specs with no short form hold letter 0 and are skipped, so a 0 byte in an argument matches
      // nothing.
      auto option = std::find_if(
          options_.begin(), options_.end(),
          [letter](const auto& o) { return o.letter != 0 && o.letter == letter; });
      // The letter may be any byte, so it is escaped before it can reach a message.
      std::string shown_letter = shown_text(std::string_view(&letter, 1));
      if (option == options_.end())
        return fail({"invalid option -- '", shown_letter, "'"});
      if (!option->takes_value) {
        give(*option, {});
        continue;
      }
      // The rest of the argument is the value, else the next argument.
      if (at + 1 < argument.size()) return give(*option, argument.substr(at + 1));
      if (next_ == arguments_.size()) {
        return fail({"option requires an argument -- '", shown_letter, "'"});
      }
      return give(*option, arguments_[next_++]);
    }
  }

  void give(const OptionSpec& option, std::string_view value) {
    // The recorded name is the spec's long name, whichever form was typed, so -h and --help both
    // record "help". The name views the spec's characters, which must outlive the CommandLine,
    // while the value is copied.
    parsed_.command_line.options.push_back({option.name, std::string(value)});
  }

  void fail(std::initializer_list<std::string_view> parts) {
    parsed_.error = joined(parts);
  }

  std::vector<OptionSpec> options_;
  // A reference: the argument vector must outlive the parse.
  const std::vector<std::string>& arguments_;
  std::size_t next_ = 0;
  ParsedCommandLine parsed_;
};

}  // namespace

bool CommandLine::given(std::string_view name) const {
  return std::any_of(options.begin(), options.end(),
                     [name](const GivenOption& option) { return option.name == name; });
}

std::optional<std::string> CommandLine::value(std::string_view name) const {
  // The last given wins, as GNU tools take it.
  auto last =
      std::find_if(options.rbegin(), options.rend(),
                   [name](const GivenOption& option) { return option.name == name; });
  if (last == options.rend()) return std::nullopt;
  return last->value;
}

ParsedCommandLine parse_options(std::span<const OptionSpec> options,
                                const std::vector<std::string>& arguments) {
  return Parser(options, arguments).parse();
}

}  // namespace quendral
