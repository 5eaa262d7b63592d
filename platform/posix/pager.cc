#include "platform/pager.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "platform/console.h"

namespace quendral {

namespace {

constexpr const char* kShell = "/bin/sh";
// A child that could not run the shell ends so, as a shell does for a
// command it cannot run.
constexpr int kCannotRun = 127;

}  // namespace

std::optional<TerminalSize> terminal_size(int fd) {
  winsize size{};
  if (ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    return std::nullopt;
  }
  return TerminalSize{size.ws_col, size.ws_row};
}

bool program_on_path(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr || program.empty() || program.find('/') != std::string::npos) {
    return false;
  }
  std::string_view folders = path;
  while (true) {
    std::size_t end = std::min(folders.find(':'), folders.size());
    std::string folder(folders.substr(0, end));
    // An empty entry is the working folder, as for the shell.
    std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + program;
    if (access(candidate.c_str(), X_OK) == 0) return true;
    if (end == folders.size()) return false;
    folders.remove_prefix(end + 1);
  }
}

Pager::Pager(Pager&& other) noexcept : process_(std::exchange(other.process_, 0)) {}

Pager& Pager::operator=(Pager&& other) noexcept {
  std::swap(process_, other.process_);
  return *this;
}

Pager Pager::start(const std::string& command) {
  Pager pager;
  int ends[2];
  if (pipe(ends) != 0) return pager;
  pid_t child = fork();
  if (child < 0) {
    close(ends[0]);
    close(ends[1]);
    return pager;
  }
  if (child == 0) {
    // Only async-signal-safe calls between fork and exec.
    dup2(ends[0], kStandardInput);
    close(ends[0]);
    close(ends[1]);
    execl(kShell, "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(kCannotRun);
  }
  close(ends[0]);
  if (dup2(ends[1], kStandardOutput) < 0) {
    close(ends[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return pager;
  }
  close(ends[1]);
  pager.process_ = child;
  return pager;
}

void Pager::finish() {
  if (process_ <= 0) return;
  // Standard output now reaches nothing, and the pager sees the end of its
  // input; /dev/null keeps descriptor 1 from being reused by a later open.
  int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (nowhere >= 0) {
    dup2(nowhere, kStandardOutput);
    close(nowhere);
  } else {
    close(kStandardOutput);
  }
  int status = 0;
  while (waitpid(static_cast<pid_t>(process_), &status, 0) < 0 && errno == EINTR) {
  }
  process_ = 0;
}

}  // namespace quendral
