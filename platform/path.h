// Names of files as a user types them: where the folder part ends, which part
// is the file's own name, where its extension starts. The rules differ by
// system (Windows also splits at a backslash and after a drive's colon), so
// both are written here and each build picks its own with native_path_style();
// tests check both on any system.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quendral {

enum class PathStyle { posix, windows };

// The style of the system the tool was built for.
PathStyle native_path_style();

// A name as its folder part, separator included ("dir/", "C:\\", "C:", or
// empty), and its last component, which holds the extension if any.
struct PathParts {
  std::string_view folder;
  std::string_view last;
};

PathParts split_path(std::string_view path, PathStyle style);

// Where the extension of the last component starts (its dot), or npos when it
// has none. A dot that begins the component names a hidden file, not an
// extension: ".profile" has none.
std::size_t extension_start(std::string_view path, PathStyle style);

// `path` with the extension of its last component replaced by `extension`
// (which starts with its dot), or `extension` added when it has none.
std::string with_extension(std::string_view path, std::string_view extension,
                           PathStyle style = native_path_style());

}  // namespace quendral
