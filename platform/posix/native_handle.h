// What a FileHandle holds on POSIX: a descriptor. CMake makes this file
// platform/native_handle.h for a POSIX build.
#pragma once

namespace quendral {

using NativeHandle = int;
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace quendral
