// Bytes with a meaning of their own in MS-DOS text, on the console and in files.
#pragma once

namespace quendral {

inline constexpr char kLineFeed = '\n';
inline constexpr char kCarriageReturn = '\r';
// Ends the text: neither it nor anything behind it is read.
inline constexpr char kCtrlZ = '\x1a';

}  // namespace quendral
