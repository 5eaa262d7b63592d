// The console: standard input read as MS-DOS text, standard output written
// with CR LF line ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace quendral {

// Standard streams by number, on Windows too.
inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Standard input as text: a Ctrl-Z or the end of the stream ends it for good.
// It is read a byte at a time and a byte is read only when asked for, so
// that the dialogue takes nothing beyond the byte that ends its last answer
// and a program run after it on the same input, pipe, file or terminal,
// reads on from there. Answers are a few bytes: the calls cost nothing to
// speak of. CR and LF come as they are; every reader of the console takes
// both as white space, and joining a CR LF pair would mean waiting for the
// byte after a CR, which a terminal whose Enter sends a lone CR never sends.
class ConsoleInput {
 public:
  explicit ConsoleInput(int fd) : fd_(fd) {}

  // The next byte without taking it, or -1 once the input has ended.
  int peek();
  void take();

 private:
  static constexpr int kNone = -1;

  int fd_;
  int next_ = kNone;  // read and not yet taken
  bool ended_ = false;
  // Windows: the later UTF-8 bytes of a character read from a console.
  std::string typed_;
};

// Standard output: every line feed goes out as CR LF, and every message is
// written out before the tool goes on, whatever standard output is: a
// prompt shows before the tool waits, and a log of a run cut short holds
// every message said until then.
class ConsoleOutput {
 public:
  explicit ConsoleOutput(int fd) : fd_(fd) {}
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  ~ConsoleOutput() { flush(); }

  void write_message(std::string_view text);
  void flush();

 private:
  int fd_;
  std::string pending_;
};

// Writes the bytes as they are, all of them; a failed write when the system
// would not.
Status write_plain(int fd, std::string_view bytes);

// True when the descriptor is a terminal, where a program's output is shown
// rather than kept.
bool is_terminal(int fd);

// True when `name` reaches the regular file that standard input reads or
// standard output or standard error writes to: a help file there would have
// the transcript written into it, or replace the answers being read.
bool names_console_file(const std::string& name);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that a
// file opened later can never be taken for the console; opened for the other
// direction, so that reading or writing it still fails with EBADF.
void make_standard_streams_safe();

}  // namespace quendral
