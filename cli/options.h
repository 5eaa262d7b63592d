// Options as GNU tools take them: long options by their name or an
// unambiguous start of it, a value as --name=value or --name value, short
// options bundled (-vx) with a value joined (-ofile) or next (-o file),
// options anywhere among the operands until "--", and "-" alone an operand.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quendral {

struct OptionSpec {
  std::string_view name;  // the long name, without its "--"
  char letter = 0;        // the short form, 0 for none
  bool takes_value = false;
};

// The options every program takes besides its own.
inline constexpr std::string_view kHelpOption = "help";
inline constexpr std::string_view kVersionOption = "version";

struct GivenOption {
  std::string_view name;  // the long name, whatever form was given
  std::string value;
};

struct CommandLine {
  std::vector<GivenOption> options;  // in the order given
  std::vector<std::string> operands;

  bool given(std::string_view name) const;
  // The value of the last use of the option, if given.
  std::optional<std::string> value(std::string_view name) const;
};

struct ParsedCommandLine {
  CommandLine command_line;
  // What is wrong with the command line in GNU's words, with the argument at
  // fault shown escaped; empty when nothing is.
  std::string error;
};

// Parses `arguments` (without the program's name) for `options` and the
// standard -h/--help and -V/--version. Stops at the first error.
ParsedCommandLine parse_options(std::span<const OptionSpec> options,
                                const std::vector<std::string>& arguments);

}  // namespace quendral
