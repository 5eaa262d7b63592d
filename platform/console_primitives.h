// What the console's rules (console.cc) need from each system:
// posix/console.cc and windows/console.cc.
#pragma once

#include <string>

namespace quendral::system {

// The next byte of standard stream `stream`, 0 to 255; -1 at its end or when
// it cannot be read. `typed` holds what the system gave beyond that byte and
// is read before the stream (the later UTF-8 bytes of a character typed at a
// Windows console).
int read_console_byte(int stream, std::string& typed);

}  // namespace quendral::system
