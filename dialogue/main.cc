#include "dialogue/dialogue.h"
#include "platform/console.h"
#include "platform/signals.h"

// The command line is not read: both names come from the dialogue.
int main() {
  quendral::make_standard_streams_safe();
  // A help file being written goes with the tool when a signal ends it.
  quendral::take_over_ending_signals();
  quendral::ConsoleInput input(quendral::kStandardInput);
  quendral::ConsoleOutput console(quendral::kStandardOutput);
  int status = quendral::run_dialogue(input, console);
  console.flush();
  return status;
}
