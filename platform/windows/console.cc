#include "platform/console.h"

#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/dos_text.h"
#include "platform/file.h"
#include "platform/line_ends.h"
#include "platform/windows/native.h"

namespace quendral {

using windows::is_console;
using windows::standard_handle;

namespace {

// The C runtime starts its standard streams in text mode, which would turn
// every line feed the tool writes through it (quendral-view's output) into
// CR LF, and a CR LF into CR CR LF. Binary mode, before main runs: every
// byte written is the byte meant, as on POSIX. _fmode does the same for
// files the C runtime opens later.
__attribute__((constructor)) void standard_streams_in_binary_mode() {
  _fmode = _O_BINARY;
  for (int stream = 0; stream <= 2; ++stream) (void)::_setmode(stream, _O_BINARY);
}

// Writes `bytes` to a console as the UTF-16 text they spell in UTF-8, which
// shows every character whatever the console's code page; elsewhere, the
// bytes as they are.
bool write_to(HANDLE handle, std::string_view bytes) {
  if (handle == INVALID_HANDLE_VALUE) return false;
  if (is_console(handle)) {
    int size = ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(),
                                     static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, bytes.data(), static_cast<int>(bytes.size()),
                          text.data(), size);
    std::wstring_view left = text;
    while (!left.empty()) {
      DWORD put = 0;
      if (::WriteConsoleW(handle, left.data(), static_cast<DWORD>(left.size()), &put,
                          nullptr) == 0 ||
          put == 0) {
        return false;
      }
      left.remove_prefix(put);
    }
    return true;
  }
  while (!bytes.empty()) {
    DWORD put = 0;
    if (::WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                    nullptr) == 0 ||
        put == 0) {
      windows::set_errno_from_system();
      return false;
    }
    bytes.remove_prefix(put);
  }
  return true;
}

// One character typed at a console, as UTF-8: the narrow calls would give it
// in the ANSI code page, losing what that cannot spell. Read a UTF-16 unit
// at a time, so the rest of the line stays in the console for whoever reads
// next, as the rest of a pipe does.
std::string read_console_character(HANDLE handle) {
  wchar_t units[2] = {};
  DWORD got = 0;
  if (::ReadConsoleW(handle, units, 1, &got, nullptr) == 0 || got == 0) return {};
  if (units[0] >= 0xD800 && units[0] <= 0xDBFF) {
    DWORD more = 0;
    if (::ReadConsoleW(handle, units + 1, 1, &more, nullptr) != 0 && more == 1) ++got;
  }
  return windows::utf8_of(std::wstring_view(units, got));
}

}  // namespace

int ConsoleInput::peek() {
  HANDLE handle = standard_handle(fd_);
  while (next_ == kNone && !ended_) {
    if (handle == INVALID_HANDLE_VALUE) {
      ended_ = true;
      break;
    }
    char byte = 0;
    if (is_console(handle)) {
      // A character's later bytes wait in the stream of the next ones.
      if (typed_.empty()) typed_ = read_console_character(handle);
      if (typed_.empty()) {
        ended_ = true;
        break;
      }
      byte = typed_.front();
      typed_.erase(0, 1);
    } else {
      DWORD got = 0;
      if (::ReadFile(handle, &byte, 1, &got, nullptr) == 0 || got == 0) {
        ended_ = true;
        break;
      }
    }
    // A Ctrl-Z is the end: it is taken, and nothing behind it is read.
    if (byte == kCtrlZ) {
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
  // Nowhere to tell of a console that takes nothing; drop the bytes.
  (void)write_to(standard_handle(fd_), pending_);
  pending_.clear();
}

bool write_plain(int fd, std::string_view bytes) {
  return write_to(standard_handle(fd), bytes);
}

bool is_terminal(int fd) { return is_console(standard_handle(fd)); }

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
  constexpr DWORD kStreams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (int stream = 0; stream <= 2; ++stream) {
    if (standard_handle(stream) != INVALID_HANDLE_VALUE) continue;
    HANDLE null = ::CreateFileW(L"NUL", stream == 0 ? GENERIC_READ : GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (null != INVALID_HANDLE_VALUE) ::SetStdHandle(kStreams[stream], null);
  }
}

}  // namespace quendral
