// UTF-8 names as the W calls take them, for the Windows test support and
// Windows' own cases. Its own conversion, not the tool's: a fault there must
// not hide in both.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quendral::testing {

std::wstring wide(std::string_view text);

// The command line that gives `program` exactly `arguments` back as the C
// runtime parses them.
std::wstring command_line(const std::string& program,
                          const std::vector<std::string>& arguments);

}  // namespace quendral::testing
