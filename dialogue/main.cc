#include <string>
#include <vector>

#include "dialogue/command_line.h"
#include "dialogue/dialogue.h"
#include "platform/console.h"
#include "platform/signals.h"

// Without arguments, the console dialogue; with them, the command line.
int main(int argc, char** argv) {
  quendral::make_standard_streams_safe();
  // A help file being written goes with the tool when a signal ends it.
  quendral::take_over_ending_signals();
  if (argc > 1) {
    quendral::Output out = quendral::standard_stream(quendral::kStandardOutput);
    quendral::Output err = quendral::standard_stream(quendral::kStandardError);
    return quendral::run_command_line(std::vector<std::string>(argv + 1, argv + argc),
                                      out, err);
  }
  quendral::ConsoleInput input(quendral::kStandardInput);
  quendral::ConsoleOutput console(quendral::kStandardOutput);
  int status = quendral::run_dialogue(input, console);
  console.flush();
  return status;
}
