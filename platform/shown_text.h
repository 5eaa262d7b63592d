// Bytes from a file or an argument as they may reach a terminal.
#pragma once

#include <string>
#include <string_view>

namespace quendral {

// `text` with every control byte as a \xHH escape, so that nothing read can
// move the cursor, retitle the terminal or start an escape sequence: the C0
// controls and DEL; the C1 controls, both as single bytes 0x80 to 0x9F that
// are no part of a UTF-8 character (a CSI on 8-bit terminals) and as the
// characters U+0080 to U+009F in UTF-8 (a CSI on UTF-8 terminals), each of
// their bytes escaped. Every other byte, and every other UTF-8 character,
// stays as it is.
std::string shown_text(std::string_view text);
// The same between single quotes, as messages quote a name.
std::string quoted_text(std::string_view text);

}  // namespace quendral
