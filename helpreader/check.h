// Verifying a help file: does its index describe its body?
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "helpreader/help_reader.h"

namespace quendral {

struct Finding {
  std::int64_t line = 0;
  // Set for what the tool writes without complaint, such as duplicate names.
  bool warning = false;
  std::string text;
};

// One finding per fault, in line order. Errors make a lookup wrong: a record
// whose start does not follow a copy of its own label line, a count that
// differs from its block's, a label line no record names. Warnings name
// duplicate label names and a last line without a line end; and, when there
// is no error, the first of each layout quendral never writes, though
// lookups work: a record laid out otherwise, records out of the order of
// their blocks, a line ended by a line feed alone. The number of records
// agrees with the body whenever the file opened, since that is how the index
// length was found.
std::vector<Finding> check_help_file(const HelpIndex& index);

}  // namespace quendral
