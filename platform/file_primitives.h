// What FileHandle needs from each system (posix/file.cc, windows/file.cc).
#pragma once

#include "platform/native_handle.h"

namespace quendral::system {

// close(2) of a handle FileHandle owned. False, with errno, when the system
// reports that the close failed (data may be lost).
bool close_handle(NativeHandle handle);

}  // namespace quendral::system
