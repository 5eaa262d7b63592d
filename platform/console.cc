#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "platform/dos_text.h"
#include "platform/file.h"
#include "platform/line_ends.h"

namespace quendral {

int ConsoleInput::peek() {
  while (next_ == kNone && !ended_) {
    char byte = 0;
    ssize_t got = ::read(fd_, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    // A Ctrl-Z is the end: it is taken, and nothing behind it is read.
    if (got <= 0 || byte == kCtrlZ) {
      ended_ = true;
    } else {
      next_ = static_cast<unsigned char>(byte);
    }
  }
  return next_;
}

void ConsoleInput::take() {
  if (peek() != kNone) next_ = kNone;
}

void ConsoleOutput::write_message(std::string_view text) {
  append_crlf(pending_, text);
  flush();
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

bool names_console_file(const std::string& name) {
  for (int fd : {kStandardInput, kStandardOutput, kStandardError}) {
    std::optional<FileStatus> console = status_of_descriptor(fd);
    if (console && console->kind == FileKind::regular &&
        names_file(name, console->identity)) {
      return true;
    }
  }
  return false;
}

void make_standard_streams_safe() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Opened the other way round, so that a stream closed at the start still
    // fails as closed, with EBADF: a help file meant for a closed standard
    // output must not vanish into /dev/null as if written.
    int opened = ::open("/dev/null", fd == kStandardInput ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
}

}  // namespace quendral
