/*
 * Starts the tool with fork and execv and steers it through pipes from the test side. The
 * constructor builds argv before forking and makes close-on-exec pipes for each stream the setting
 * leaves to it. The child remaps them in become_tool, while the parent keeps its ends in input_,
 * output_ and error_. read_until, stop and finish each start their own time window from
 * time_limit_. When finish's window runs out, kill_and_reap sets reaped_ and a status of -1.
 * Output gathers in output_text_ across read_until and finish.
 */
#include "tests/support/tool_process.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <filesystem>
#include <stdexcept>

namespace quendral::testing {

namespace {

constexpr int kPollSlice = 20;  // milliseconds between checks for a stopped tool

// Turns the remaining time into a poll timeout, clamped at 0 so that a passed deadline makes poll
// return at once. For example, 1.5 s left gives 1500.
int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Bytes written to a pipe at once: never more than it takes without
// blocking once poll says it takes any.
constexpr std::size_t kPipeAtomic = PIPE_BUF;

// Setting -1 makes a second close do nothing and drops the end from later polls.
void close_end(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Reads what is there into `text`; closes `fd` at the end of the stream.
void read_into(int& fd, std::string& text) {
  char buffer[4096];
  ssize_t got = ::read(fd, buffer, sizeof buffer);
  // An interrupted read leaves the end open for the next poll. End of stream (0) or any other
  // error closes it.
  if (got < 0 && errno == EINTR) return;
  if (got <= 0) return close_end(fd);
  text.append(buffer, static_cast<std::size_t>(got));
}

// In the child, between fork and exec: only async-signal-safe calls.
// The test's own pipe ends are close-on-exec.
[[noreturn]] void become_tool(const std::string& folder, const ProcessSetting& setting,
                              int input, int output, int error, char** argv) {
  // Copies made by dup2 lack close-on-exec, so they survive execv while the pipe originals close.
  // Exit status 127 marks a failure before exec.
  if (::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
      (error >= 0 && ::dup2(error, STDERR_FILENO) < 0)) {
    ::_exit(127);
  }
  // The tool runs in the test's folder, so relative names in its arguments resolve there.
  if (::chdir(folder.c_str()) != 0) ::_exit(127);
  ::umask(static_cast<mode_t>(setting.umask));
  if (setting.file_size_limit >= 0) {
    struct rlimit limit = {static_cast<rlim_t>(setting.file_size_limit),
                           static_cast<rlim_t>(setting.file_size_limit)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (setting.user >= 0) {
    // Supplementary groups are dropped and the group set before the user, since once setuid has
    // run a non-root process can no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(setting.user)) != 0 ||
        ::setuid(static_cast<uid_t>(setting.user)) != 0) {
      ::_exit(127);
    }
  }
  // Whatever the test process does with signals, the tool starts as from a
  // shell: default actions, nothing held.
  for (int signal = 1; signal < NSIG; ++signal) ::signal(signal, SIG_DFL);
  // Set after the reset above so that the reset does not undo it.
  if (setting.ignored_signal > 0) ::signal(setting.ignored_signal, SIG_IGN);
  // The signal mask is inherited across exec, so it is emptied here.
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execv(argv[0], argv);
  ::_exit(127);
}

}  // namespace

ToolProcess::ToolProcess(const std::string& folder, const ProcessSetting& setting)
    : time_limit_(setting.time_limit) {
  // A tool that has ended must not take the test with it when it is written to.
  ::signal(SIGPIPE, SIG_IGN);
  // Its command line, made before the fork: the child may not allocate.
  std::vector<std::string> words = {setting.program != nullptr ? setting.program
                                                               : QUENDRAL_BINARY};
  words.insert(words.end(), setting.arguments.begin(), setting.arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  // The pointers point into words, which is not resized before the fork, so argv stays valid in
  // the child.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  int to_child[2] = {-1, -1};
  int from_child[2] = {-1, -1};
  int errors_from_child[2] = {-1, -1};
  // A pipe is made only for a stream the setting does not hand over.
  if ((setting.input < 0 && ::pipe2(to_child, O_CLOEXEC) != 0) ||
      (setting.output < 0 && ::pipe2(from_child, O_CLOEXEC) != 0) ||
      (setting.capture_error && ::pipe2(errors_from_child, O_CLOEXEC) != 0)) {
    throw std::runtime_error("pipe");
  }
  int child_input = setting.input >= 0 ? setting.input : to_child[0];
  int child_output = setting.output >= 0 ? setting.output : from_child[1];
  // Without capture, setting.error passes through as it is, and -1 leaves the child the test's own
  // standard error.
  int child_error = setting.capture_error ? errors_from_child[1] : setting.error;
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork");
  if (pid_ == 0) {
    become_tool(folder, setting, child_input, child_output, child_error, argv.data());
  }
  // The parent closes the child's end of each pipe. Otherwise its own copy of the write end would
  // keep the output from ever reaching end of stream.
  if (setting.input < 0) {
    ::close(to_child[0]);
    input_ = to_child[1];
  }
  if (setting.output < 0) {
    ::close(from_child[1]);
    output_ = from_child[0];
  }
  if (setting.capture_error) {
    ::close(errors_from_child[1]);
    error_ = errors_from_child[0];
  }
}

ToolProcess::~ToolProcess() {
  // Input closes first. A tool still running is then killed and reaped before its output ends
  // close.
  close_input();
  if (!reaped_) kill_and_reap();
  close_end(output_);
  close_end(error_);
}

std::chrono::steady_clock::time_point ToolProcess::deadline() const {
  // Each call starts a fresh window, so every wait gets the full limit.
  return std::chrono::steady_clock::now() + time_limit_;
}

void ToolProcess::write_input(std::string_view bytes) {
  while (input_ >= 0 && !bytes.empty()) {
    // A blocking write. With SIGPIPE ignored, writing to a tool that has ended fails, and the loop
    // stops with the rest unwritten.
    ssize_t put = ::write(input_, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) break;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void ToolProcess::close_input() { close_end(input_); }

bool ToolProcess::wait_readable(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    struct pollfd ready = {output_, POLLIN, 0};
    // A retry after a signal recomputes the time left. Returns false on timeout or on a poll
    // error.
    int count = ::poll(&ready, 1, milliseconds_until(deadline));
    if (count < 0 && errno == EINTR) continue;
    return count > 0;
  }
}

bool ToolProcess::read_until(std::string_view text) {
  auto deadline = this->deadline();
  char buffer[4096];
  // The search covers all output gathered so far, across calls. Text split over two reads still
  // matches, and text already seen returns true at once.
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
  auto deadline = this->deadline();
  for (;;) {
    int status = 0;
    // WUNTRACED reports a stop, and WNOHANG returns 0 while the tool has not stopped yet. A tool
    // that ended instead is reaped here and its status kept.
    pid_t got = ::waitpid(pid_, &status, WUNTRACED | WNOHANG);
    if (got == pid_) {
      if (WIFSTOPPED(status)) return true;
      reaped_ = true;
      status_ = status;
      return false;
    }
    if (got < 0 && errno != EINTR) return false;
    // Otherwise it sleeps one slice and checks again until the window ends.
    if (milliseconds_until(deadline) == 0) return false;
    ::poll(nullptr, 0, kPollSlice);
  }
}

int ToolProcess::finish(std::string_view input) {
  // With nothing to feed, standard input closes at once, so a tool reading it sees end of file.
  if (input.empty()) close_input();
  // One window covers both the streaming loop and the reaping below.
  auto deadline = this->deadline();
  while (input_ >= 0 || output_ >= 0 || error_ >= 0) {
    // Negative descriptors are left out of the poll.
    struct pollfd ends[] = {
        {input_, POLLOUT, 0}, {output_, POLLIN, 0}, {error_, POLLIN, 0}};
    // A timeout (0) or a poll failure kills the tool and returns -1.
    int count = ::poll(ends, 3, milliseconds_until(deadline));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      kill_and_reap();
      return -1;
    }
    // revents also carries POLLERR or POLLHUP when the tool has closed its end. The write then
    // fails and input closes.
    if (ends[0].revents != 0) {
      ssize_t put = ::write(input_, input.data(), std::min(input.size(), kPipeAtomic));
      if (put > 0) input.remove_prefix(static_cast<std::size_t>(put));
      // A tool that stopped reading takes no more.
      if ((put < 0 && errno != EINTR) || input.empty()) close_input();
    }
    // Any event, hang-up included, leads to a read. A read of 0 closes that end, and the loop ends
    // once all three ends are closed.
    if (ends[1].revents != 0) read_into(output_, output_text_);
    if (ends[2].revents != 0) read_into(error_, error_text_);
  }
  // The streams are closed, but the tool may still be running. It is checked without blocking
  // until it exits or the shared deadline passes.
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
  // The blocking wait is retried after interrupts. SIGKILL cannot be caught, so the wait returns
  // once the tool ends.
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  // -1 marks a killed tool, whatever its real wait status was.
  status_ = -1;
}

ToolCopy::ToolCopy() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quendral-tool-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
  folder_ = pattern;
  program_ = folder_ + "/quendral";
  // mkdtemp makes the folder 0700. 0755 lets other users search it and run the copy.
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
  // The check runs in a throwaway child, since dropping to `user` cannot be undone in the test
  // process.
  pid_t pid = ::fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // access then checks X_OK with the child's new ids. That needs search permission on every
    // folder on the path as well as the file's execute bit.
    if (::setgroups(0, nullptr) != 0 || ::setgid(static_cast<gid_t>(user)) != 0 ||
        ::setuid(static_cast<uid_t>(user)) != 0) {
      ::_exit(1);
    }
    ::_exit(::access(program_.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that was killed or could not drop its ids counts as false.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// For example, exit code 3 gives 3, and a tool ended by signal 9 gives 137. A killed tool's -1 and
// a stopped status both give -1.
int shell_status(int wait_status) {
  if (wait_status < 0) return -1;
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

}  // namespace quendral::testing
