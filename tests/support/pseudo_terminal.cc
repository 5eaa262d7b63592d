/*
 * Opens a pseudo-terminal pair in raw mode for tests. The terminal end is meant for a process,
 * while read_some and read collect its output from the controller end. The destructor closes both
 * ends.
 */
#include "tests/support/pseudo_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace quendral::testing {

PseudoTerminal::PseudoTerminal()
    : controller_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
  // If any step fails, the controller end is closed before the throw, so no descriptor is left
  // open.
  if (controller_ < 0 || ::grantpt(controller_) != 0 || ::unlockpt(controller_) != 0) {
    if (controller_ >= 0) ::close(controller_);
    throw std::runtime_error("no pseudo-terminal");
  }
  name_ = ::ptsname(controller_);
  terminal_ = ::open(name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  struct termios raw;
  if (terminal_ < 0 || ::tcgetattr(terminal_, &raw) != 0) {
    ::close(controller_);
    if (terminal_ >= 0) ::close(terminal_);
    throw std::runtime_error("cannot open " + name_);
  }
  // Bytes as written: no CR before each line feed.
  ::cfmakeraw(&raw);
  ::tcsetattr(terminal_, TCSANOW, &raw);
}

PseudoTerminal::~PseudoTerminal() {
  ::close(terminal_);
  ::close(controller_);
}

std::string PseudoTerminal::read_some(int milliseconds) {
  struct pollfd ready = {controller_, POLLIN, 0};
  int polled;
  do {
    polled = ::poll(&ready, 1, milliseconds);
  } while (polled < 0 && errno == EINTR);
  // A timeout, a poll failure, or a read at end or in error all give an empty string, which read
  // takes as the end.
  if (polled <= 0) return {};
  char buffer[4096];
  ssize_t got = ::read(controller_, buffer, sizeof buffer);
  return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
}

std::string PseudoTerminal::read(std::size_t count, int seconds) {
  std::string bytes;
  // Can return fewer than count bytes when a wait of `seconds` passes with nothing arriving.
  while (bytes.size() < count) {
    std::string more = read_some(seconds * 1000);
    if (more.empty()) break;
    bytes += more;
  }
  return bytes;
}

}  // namespace quendral::testing
