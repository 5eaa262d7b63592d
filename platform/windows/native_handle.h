// What a FileHandle holds on Windows: a HANDLE's value. CMake makes this file
// platform/native_handle.h for a Windows build.
#pragma once

#include <cstdint>

namespace quendral {

using NativeHandle = std::intptr_t;
// INVALID_HANDLE_VALUE, which every failed CreateFileW returns.
inline constexpr NativeHandle kNoHandle = -1;

}  // namespace quendral
