// UTF-8 names as the W calls take them, for the Windows test support and
// Windows' own cases. Its own conversion, not the tool's: a fault there must
// not hide in both.
#pragma once

#include <string>
#include <string_view>

namespace quendral::testing {

std::wstring wide(std::string_view text);

}  // namespace quendral::testing
