/*
 * Hands the arguments after the program name, with standard output and standard error streams, to
 * run_view and exits with its status.
 */
#include <string>
#include <vector>

#include "cli/output.h"
#include "platform/console.h"
#include "viewer/view.h"

int main(int argc, char** argv) {
  quendral::Output out = quendral::standard_stream(quendral::kStandardOutput);
  quendral::Output err = quendral::standard_stream(quendral::kStandardError);
  return quendral::run_view(std::vector<std::string>(argv + 1, argv + argc), out, err);
}
