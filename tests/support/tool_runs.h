// Runs of a built program with piped standard input, each with a time limit
// of its own: on POSIX through ToolProcess, the one launcher of the tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendral::testing {

struct ToolRun {
  std::string output;  // every byte the tool wrote to standard output
  std::string error;   // and to standard error
  int status = -1;     // exit status, or -1 when it did not exit normally
  bool timed_out = false;
};

// The built programs a test can run.
enum class Program { quendral, quendral_view };

// What the tool's process starts with, besides its folder and input.
struct ToolSetting {
  std::vector<std::string> arguments = {};
  Program program = Program::quendral;
  // A file to open as standard output instead of a pipe (such as /dev/full,
  // where every write fails); empty for the pipe. POSIX only.
  std::string output_file = {};
  int umask = 022;
  // Bytes any file may grow to, so that writes past it fail; -1 for no limit.
  long file_size_limit = -1;
  // A tool that takes longer is killed, so that a fault that makes it wait
  // fails the test instead of hanging it.
  int seconds_allowed = 60;
};

// The path of a built program.
const char* program_path(Program program);

// Runs the built tool in `folder` with `input` as its whole standard input
// (closed after it).
ToolRun run_tool(const std::string& folder, std::string_view input,
                 const ToolSetting& setting = {});

// The worked example: a help source of six lines and two blocks, and the
// help file it gives.
inline const std::string kWorkedSource =
    "Intro line\r\n~first\r\nLine one\r\nLine two\r\n~second\r\nOnly line\r\n";
inline const std::string kWorkedHelp =
    "+ first                          5      2\r\n"
    "+ second                         8      1\r\n" +
    kWorkedSource;

// The dialogue's two questions as the console shows them.
inline const std::string kAskInput =
    "\r\nWhat is the complete input file path and name? ";
inline const std::string kAskOutput = "\r\nWhat output file name do you want? ";

// The console bytes of the banner and format description, CR LF included.
std::string banner_output();

}  // namespace quendral::testing
