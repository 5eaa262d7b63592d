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

// One finding per fault, in line order: a record whose start does not follow
// a copy of its own label line, a count that differs from its block's, a
// label line no record names. The number of records agrees with the body
// whenever the file opened, since that is how the index length was found.
std::vector<Finding> check_help_file(const HelpIndex& index);

}  // namespace quendral
