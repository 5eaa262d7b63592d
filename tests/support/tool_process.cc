#include "tests/support/tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>

namespace quendral::testing {

namespace {

constexpr int kPollSlice = 20;  // milliseconds between checks for a stopped tool

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// In the child, between fork and exec: only async-signal-safe calls.
// The test's own pipe ends are close-on-exec.
[[noreturn]] void become_tool(const std::string& folder, const ProcessSetting& setting,
                              int input, int output) {
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
      (setting.error >= 0 && ::dup2(setting.error, STDERR_FILENO) < 0)) {
    ::_exit(127);
  }
  if (::chdir(folder.c_str()) != 0) ::_exit(127);
  ::umask(static_cast<mode_t>(setting.umask));
  if (setting.file_size_limit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(setting.file_size_limit),
                           static_cast<rlim_t>(setting.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (setting.user >= 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(setting.user)) != 0 ||
        ::setuid(static_cast<uid_t>(setting.user)) != 0) {
      ::_exit(127);
    }
  }
  // Whatever the test process does with signals, the tool starts as from a
  // shell: default actions, nothing held.
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
  if (setting.ignored_signal > 0) ::signal(setting.ignored_signal, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  char built[] = QUENDRAL_BINARY;
  char* program = setting.program != nullptr ? const_cast<char*>(setting.program) : built;
  char* argv[] = {program, nullptr};
  ::execv(program, argv);
  ::_exit(127);
}

}  // namespace

ToolProcess::ToolProcess(const std::string& folder, const ProcessSetting& setting) {
  // A tool that has ended must not take the test with it when it is written to.
  ::signal(SIGPIPE, SIG_IGN);
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  if ((setting.input < 0 && ::pipe2(to_child, O_CLOEXEC) != 0) ||
      (setting.output < 0 && ::pipe2(from_child, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe");
  }
  int child_input = setting.input >= 0 ? setting.input : to_child[0];
  int child_output = setting.output >= 0 ? setting.output : from_child[1];
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) become_tool(folder, setting, child_input, child_output);
  if (setting.input < 0) {
    ::close(to_child[0]);
    input_ = to_child[1];
  }
  if (setting.output < 0) {
    ::close(from_child[1]);
    output_ = from_child[0];
  }
}

ToolProcess::~ToolProcess() {
  close_input();
  if (!reaped_) kill_and_reap();
  if (output_ >= 0) ::close(output_);
}

void ToolProcess::write_input(std::string_view bytes) {
  while (input_ >= 0 && !bytes.empty()) {
    ssize_t put = ::write(input_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void ToolProcess::close_input() {
  if (input_ >= 0) ::close(input_);
  input_ = -1;
}

bool ToolProcess::wait_readable(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    struct pollfd ready = {output_, POLLIN, 0};
    int count = ::poll(&ready, 1, milliseconds_until(deadline));
    if (count < 0 && errno == EINTR) continue;
    return count > 0;
  }
}

bool ToolProcess::read_until(std::string_view text) {
  auto deadline = std::chrono::steady_clock::now() + kToolTimeLimit;
  char buffer[4096];
  while (output_text_.find(text) == std::string::npos) {
    if (output_ < 0 || !wait_readable(deadline)) return false;
    ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    output_text_.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

void ToolProcess::send(int signal) {
  if (!reaped_) ::kill(pid_, signal);
}

bool ToolProcess::stop() {
  if (reaped_) return false;
  ::kill(pid_, SIGSTOP);
  auto deadline = std::chrono::steady_clock::now() + kToolTimeLimit;
  for (;;) {
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WUNTRACED | WNOHANG);
    if (got == pid_) {
      if (WIFSTOPPED(status)) return true;
      reaped_ = true;
      status_ = status;
      return false;
    }
    if (got < 0 && errno != EINTR) return false;
    if (milliseconds_until(deadline) == 0) return false;
    ::poll(nullptr, 0, kPollSlice);
  }
}

int ToolProcess::finish() {
  close_input();
  auto deadline = std::chrono::steady_clock::now() + kToolTimeLimit;
  char buffer[4096];
  while (output_ >= 0) {
    if (!wait_readable(deadline)) {
      kill_and_reap();
      return -1;
    }
    ssize_t got = ::read(output_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    output_text_.append(buffer, static_cast<std::size_t>(got));
  }
  while (!reaped_) {
    int status = 0;
    pid_t got = ::waitpid(pid_, &status, WNOHANG);
    if (got == pid_) {
      reaped_ = true;
      status_ = status;
    } else if (milliseconds_until(deadline) == 0) {
      kill_and_reap();
      return -1;
    } else {
      ::poll(nullptr, 0, kPollSlice);
    }
  }
  return status_;
}

void ToolProcess::kill_and_reap() {
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  status_ = -1;
}

ToolCopy::ToolCopy() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quendral-tool-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  folder_ = pattern;
  program_ = folder_ + "/quendral";
  constexpr mode_t kEveryoneMaySearch = 0755;
  if (::chmod(folder_.c_str(), kEveryoneMaySearch) != 0)
    throw std::runtime_error("chmod");
  std::filesystem::copy_file(QUENDRAL_BINARY, program_);
  if (::chmod(program_.c_str(), kEveryoneMaySearch) != 0)
    throw std::runtime_error("chmod");
}

ToolCopy::~ToolCopy() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

bool ToolCopy::runs_as(int user) const {
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(user)) != 0 ||
        ::setuid(static_cast<uid_t>(user)) != 0) {
      ::_exit(1);
    }
    ::_exit(::access(program_.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int shell_status(int wait_status) {
  if (wait_status < 0) return -1;
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace quendral::testing
