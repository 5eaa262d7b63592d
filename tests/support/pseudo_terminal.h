// A pseudo-terminal in raw mode: its terminal side is a character device that
// a test can hand to the tool as a help file, and read back on the other side.
// Nothing drains it unless the test does, so a writer of more than it holds
// waits: how a test holds the tool between its two reads of the help source.
#pragma once

#include <cstddef>
#include <string>

namespace quendral::testing {

class PseudoTerminal {
 public:
  // Throws when the system has none to give.
  PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;
  ~PseudoTerminal();

  // The terminal side, /dev/pts/N.
  const std::string& name() const { return name_; }
  // What has been written to the terminal side, waiting up to `milliseconds`
  // for the first byte; empty when nothing came.
  std::string read_some(int milliseconds);
  // Reads until `count` bytes have come or none came for `seconds`.
  std::string read(std::size_t count, int seconds);

 private:
  int controller_ = -1;
  // Held open so that the raw mode stays and reads never see a hang-up.
  int terminal_ = -1;
  std::string name_;
};

}  // namespace quendral::testing
