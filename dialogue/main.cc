#include "dialogue/dialogue.h"
#include "platform/console.h"

// The command line is not read: both names come from the dialogue.
int main() {
  quendral::make_standard_streams_safe();
  quendral::ConsoleInput input(quendral::kStandardInput);
  quendral::ConsoleOutput console(quendral::kStandardOutput);
  int status = quendral::run_dialogue(input, console);
  console.flush();
  return status;
}
