// The console's byte I/O on POSIX descriptors.
#include "platform/console.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/console_primitives.h"

namespace quendral {

namespace system {

int read_console_byte(int stream, std::string&) {
  for (;;) {
    char byte = 0;
    ssize_t got = ::read(stream, &byte, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return -1;
    return static_cast<unsigned char>(byte);
  }
}

}  // namespace system

Status write_plain(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return Status::last_system_error(Operation::write);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return Status();
}

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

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
