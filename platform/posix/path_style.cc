/*
 * POSIX builds take the posix rules: names split only at slashes.
 */
#include "platform/path.h"

namespace quendral {

PathStyle native_path_style() { return PathStyle::posix; }

}  // namespace quendral
