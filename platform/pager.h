// A person reading on a terminal: its size, and a pager program that takes
// standard output when there is more than a screen of it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quendral {

struct TerminalSize {
  std::size_t columns = 0;
  std::size_t rows = 0;
};

// The size of the terminal that `fd` writes to; nothing when it is no
// terminal or does not say.
std::optional<TerminalSize> terminal_size(int fd);

// Whether a program of this name is found in the folders of PATH.
bool program_on_path(const std::string& program);

// A pager that reads what this process writes to standard output. The
// command runs through the system's shell, as a user's PAGER setting
// expects (`less -R`, `more`, a command with options). Where the system
// cannot start one (Windows), start() gives an empty pager and the output
// goes on to standard output as it is.
class Pager {
 public:
  Pager() = default;
  Pager(Pager&& other) noexcept;
  Pager& operator=(Pager&& other) noexcept;
  Pager(const Pager&) = delete;
  Pager& operator=(const Pager&) = delete;
  // Waits for the pager: a person reads until they quit it.
  ~Pager() { finish(); }

  // Starts `command` with its standard input a pipe that becomes this
  // process's standard output. Buffered standard output must have been
  // flushed before.
  static Pager start(const std::string& command);
  explicit operator bool() const { return process_ > 0; }

  // Ends the output, so that the pager sees its end, and waits for it to
  // end; standard output then writes nowhere.
  void finish();

 private:
  long process_ = 0;
};

}  // namespace quendral
