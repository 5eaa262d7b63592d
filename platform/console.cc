#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/dos_text.h"

namespace quendral {

// Makes at least `count` bytes available from next_, unless the input ends
// first. A Ctrl-Z is the end: it and everything behind it are dropped.
bool ConsoleInput::have(std::size_t count) {
  while (end_ - next_ < count) {
    if (stream_ended_) return false;
    if (next_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + next_, end_ - next_);
      end_ -= next_;
      next_ = 0;
    }
    ssize_t got = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      stream_ended_ = true;
      continue;
    }
    const char* fresh = buffer_.data() + end_;
    const void* ctrl_z = std::memchr(fresh, kCtrlZ, static_cast<std::size_t>(got));
    if (ctrl_z != nullptr) {
      got = static_cast<const char*>(ctrl_z) - fresh;
      stream_ended_ = true;
    }
    end_ += static_cast<std::size_t>(got);
  }
  return true;
}

int ConsoleInput::peek() {
  if (!have(1)) return -1;
  // The pair is only joined when its LF has already arrived: waiting for the
  // byte after a CR would hold up a prompt on a terminal whose Enter sends a
  // lone CR, and every reader of the console takes CR and LF alike as white
  // space.
  if (buffer_[next_] == kCarriageReturn && end_ - next_ >= 2 &&
      buffer_[next_ + 1] == kLineFeed) {
    ++next_;
  }
  return static_cast<unsigned char>(buffer_[next_]);
}

void ConsoleInput::take() {
  if (peek() >= 0) ++next_;
}

ConsoleOutput::ConsoleOutput(int fd) : fd_(fd), terminal_(::isatty(fd) == 1) {}

void ConsoleOutput::write_message(std::string_view text) {
  for (char c : text) {
    if (c == kLineFeed) pending_ += kCarriageReturn;
    pending_ += c;
  }
  if (terminal_) flush();
}

void ConsoleOutput::flush() {
  std::size_t done = 0;
  while (done < pending_.size()) {
    ssize_t put = ::write(fd_, pending_.data() + done, pending_.size() - done);
    if (put < 0 && errno == EINTR) continue;
    // Nowhere to tell of a console that takes nothing; drop the bytes.
    if (put <= 0) break;
    done += static_cast<std::size_t>(put);
  }
  pending_.clear();
}

bool write_plain(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

void make_standard_streams_safe() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace quendral
