/*
 * Reports the visible console window size for standard output or error, and gives Windows a pager
 * that never starts: start returns a default Pager, and finish only zeroes process_.
 */
#include "platform/pager.h"

#include <windows.h>

#include <utility>

namespace quendral {

std::optional<TerminalSize> terminal_size(int fd) {
  DWORD which = fd == 2 ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
  CONSOLE_SCREEN_BUFFER_INFO info;
  // Any fd other than 1 or 2 yields nullopt, as does a stream that is not a console.
  if (fd < 1 || fd > 2 || !GetConsoleScreenBufferInfo(GetStdHandle(which), &info)) {
    return std::nullopt;
  }
  // Window, not buffer: Left 0 and Right 79 give 80 columns, scrollback excluded.
  int columns = info.srWindow.Right - info.srWindow.Left + 1;
  int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
  if (columns <= 0 || rows <= 0) return std::nullopt;
  return TerminalSize{static_cast<std::size_t>(columns), static_cast<std::size_t>(rows)};
}

// Windows has no pager to speak of: a console scrolls back instead.
bool program_on_path(const std::string&) { return false; }

Pager::Pager(Pager&& other) noexcept : process_(std::exchange(other.process_, 0)) {}

Pager& Pager::operator=(Pager&& other) noexcept {
  std::swap(process_, other.process_);
  return *this;
}

Pager Pager::start(const std::string&) { return Pager(); }

void Pager::finish() { process_ = 0; }

}  // namespace quendral
