/*
 * Runs a built tool once on POSIX and gathers what it did: run_tool turns a ToolSetting into a
 * ProcessSetting, opens the requested output file if any, and starts a ToolProcess in the folder.
 * ToolProcess::finish then takes the whole input, and its output, error and wait status become a
 * ToolRun.
 */
#include "tests/support/tool_runs.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>

#include "tests/support/tool_process.h"

namespace quendral::testing {

const char* program_path(Program program) {
  return program == Program::quendral_view ? QUENDRAL_VIEW_BINARY : QUENDRAL_BINARY;
}

ToolRun run_tool(const std::string& folder, std::string_view input,
                 const ToolSetting& setting) {
  // capture_error is always on, so the tool's standard error comes back in ToolRun::error rather
  // than in the test's own.
  ProcessSetting process{.umask = setting.umask,
                         .file_size_limit = setting.file_size_limit,
                         .capture_error = true,
                         .arguments = setting.arguments,
                         .program = program_path(setting.program),
                         .time_limit = std::chrono::seconds(setting.seconds_allowed)};
  // A write past the limit then fails with EFBIG instead of ending the tool.
  if (setting.file_size_limit >= 0) process.ignored_signal = SIGXFSZ;
  int output = -1;
  if (!setting.output_file.empty()) {
    output = ::open(setting.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC,
                    0666);
    if (output < 0) throw std::runtime_error("open " + setting.output_file);
    process.output = output;
  }
  ToolProcess tool(folder, process);
  if (output >= 0) ::close(output);
  int status = tool.finish(input);
  ToolRun run;
  run.output = tool.output();
  run.error = tool.error();
  // A negative status from finish means the time limit ran out.
  run.timed_out = status < 0;
  // A tool ended by a signal keeps status -1.
  if (status >= 0 && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace quendral::testing
