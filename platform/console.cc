// The console's rules, written once: a Ctrl-Z or the end ends the input,
// every line feed goes out as CR LF, and a help file may not be the file a
// standard stream reads or writes. The byte I/O under them is per system, in
// posix/console.cc and windows/console.cc.
#include "platform/console.h"

#include <optional>

#include "platform/console_primitives.h"
#include "platform/dos_text.h"
#include "platform/file.h"
#include "platform/line_ends.h"

namespace quendral {

int ConsoleInput::peek() {
  while (next_ == kNone && !ended_) {
    int byte = system::read_console_byte(fd_, typed_);
    // A Ctrl-Z is the end: it is taken, and nothing behind it is read.
    if (byte < 0 || byte == static_cast<unsigned char>(kCtrlZ)) {
      ended_ = true;
    } else {
      next_ = byte;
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
  // Nowhere to tell of a console that takes nothing; drop the bytes.
  (void)write_plain(fd_, pending_);
  pending_.clear();
}

bool names_console_file(const std::string& name) {
  for (int fd : {kStandardInput, kStandardOutput, kStandardError}) {
    std::optional<FileStatus> console = status_of_descriptor(fd);
    if (console && console->kind == FileKind::regular &&
        is_same_file(name, console->identity)) {
      return true;
    }
  }
  return false;
}

}  // namespace quendral
