// The console dialogue: the tool's whole run.
#pragma once

#include <optional>
#include <string>

#include "platform/console.h"

namespace quendral {

// Asks for both names, builds the help file and reports each step. Returns
// the exit status: 0 when the help file was written, 1 otherwise.
int run_dialogue(ConsoleInput& input, ConsoleOutput& console);

// The next word of standard input, after any white space. The white space
// that ends it stays unread, so one line may answer several prompts. Nothing
// when the input ends before a word begins. Of the input itself nothing is
// taken beyond that ending byte, which must be read to know that the word
// has ended; after the last answer it is gone, but white space begins no
// answer, so the next program reading the same input loses nothing by it.
std::optional<std::string> read_answer(ConsoleInput& input);

}  // namespace quendral
