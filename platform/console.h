// The console: standard input read as MS-DOS text, standard output written
// with CR LF line ends.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// How much of standard input is read at once.
inline constexpr std::size_t kConsoleInputBlock = 512;

// Standard input as text: CR LF reads as LF, and a Ctrl-Z or the end of the
// stream ends it for good.
class ConsoleInput {
 public:
  explicit ConsoleInput(int fd) : fd_(fd) {}

  // The next byte without taking it, or -1 once the input has ended.
  int peek();
  void take();

 private:
  bool have(std::size_t count);

  int fd_;
  std::array<char, kConsoleInputBlock> buffer_{};
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  bool stream_ended_ = false;
};

// Standard output: every line feed goes out as CR LF. On a terminal each
// message is shown before the tool goes on; elsewhere bytes are gathered and
// go out on flush.
class ConsoleOutput {
 public:
  explicit ConsoleOutput(int fd);
  ConsoleOutput(const ConsoleOutput&) = delete;
  ConsoleOutput& operator=(const ConsoleOutput&) = delete;
  ~ConsoleOutput() { flush(); }

  void write_message(std::string_view text);
  void flush();

 private:
  int fd_;
  bool terminal_;
  std::string pending_;
};

// Writes the bytes as they are, all of them; false when the system would not.
bool write_plain(int fd, std::string_view bytes);

// True when the descriptor is a terminal, where a program's output is shown
// rather than kept.
bool is_terminal(int fd);

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that a
// file opened later can never be taken for the console.
void make_standard_streams_safe();

}  // namespace quendral
