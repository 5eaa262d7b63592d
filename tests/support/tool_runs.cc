#include "tests/support/tool_runs.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <stdexcept>

namespace quendral::testing {

ToolRun run_tool(const std::string& folder, std::string_view input,
                 const ToolSetting& setting) {
  int to_child[2];
  int from_child[2];
  int errors_from_child[2];
  if (::pipe(to_child) != 0 || ::pipe(from_child) != 0 ||
      ::pipe(errors_from_child) != 0) {
    throw std::runtime_error("pipe");
  }
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    ::dup2(to_child[0], STDIN_FILENO);
    ::dup2(from_child[1], STDOUT_FILENO);
    ::dup2(errors_from_child[1], STDERR_FILENO);
    for (int fd : {to_child[0], to_child[1], from_child[0], from_child[1],
                   errors_from_child[0], errors_from_child[1]}) {
      ::close(fd);
    }
    if (::chdir(folder.c_str()) != 0) ::_exit(127);
    ::umask(static_cast<mode_t>(setting.umask));
    if (setting.file_size_limit >= 0) {
      // A write past the limit then fails with EFBIG instead of killing.
      ::signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {static_cast<rlim_t>(setting.file_size_limit),
                             static_cast<rlim_t>(setting.file_size_limit)};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    std::string program = setting.program != nullptr ? setting.program : QUENDRAL_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies = setting.arguments;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(to_child[0]);
  ::close(from_child[1]);
  ::close(errors_from_child[1]);
  // The input is written from a second process so that a tool that stops
  // reading early, or writes a lot first, cannot deadlock the test.
  pid_t feeder = ::fork();
  if (feeder == 0) {
    ::close(from_child[0]);
    ::close(errors_from_child[0]);
    std::size_t done = 0;
    while (done < input.size()) {
      ssize_t put = ::write(to_child[1], input.data() + done, input.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(to_child[1]);
  ToolRun run;
  auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(setting.seconds_allowed);
  char buffer[4096];
  // Both streams are read as they come, so that neither can fill its pipe
  // and stop the tool while the test waits on the other.
  struct pollfd streams[] = {{from_child[0], POLLIN, 0},
                             {errors_from_child[0], POLLIN, 0}};
  std::string* texts[] = {&run.output, &run.error};
  while (streams[0].fd >= 0 || streams[1].fd >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int polled = ::poll(streams, 2, static_cast<int>(std::max<long>(left.count(), 0)));
    if (polled < 0 && errno == EINTR) continue;
    if (polled == 0) {
      run.timed_out = true;
      ::kill(pid, SIGKILL);
      ::kill(feeder, SIGKILL);
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (streams[i].fd < 0 || streams[i].revents == 0) continue;
      ssize_t got = ::read(streams[i].fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        ::close(streams[i].fd);
        streams[i].fd = -1;
        continue;
      }
      texts[i]->append(buffer, static_cast<std::size_t>(got));
    }
  }
  for (const struct pollfd& stream : streams) {
    if (stream.fd >= 0) ::close(stream.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  int feeder_status = 0;
  ::waitpid(feeder, &feeder_status, 0);
  if (WIFEXITED(status) && !run.timed_out) run.status = WEXITSTATUS(status);
  return run;
}

}  // namespace quendral::testing
