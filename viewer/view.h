// The quendral-view command: list, show, search and check the blocks of a
// help file, write it as a web page, and give its help source back.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "cli/output.h"

namespace quendral {

// What the program knows of the terminal, and what the command line asks of
// its pager.
struct ViewScreen {
  // The terminal's width, when standard output is one that says: a shown
  // block's long lines are wrapped at word boundaries to it. 0 for none.
  std::size_t columns = 0;
  // Cleared by --no-pager: the program then never starts a pager.
  bool may_page = true;
};

// Runs the command on `arguments` (without the program name), writing
// standard output to `out` (for a person when it is a terminal: block text
// escaped, a title over a block, a header over the listing) and every
// message and --check finding to `err`. Returns the exit status; a failed
// write of standard output makes it kExitFailure.
int run_view(const std::vector<std::string>& arguments, Output& out, Output& err,
             ViewScreen& screen);
int run_view(const std::vector<std::string>& arguments, Output& out, Output& err);

}  // namespace quendral
