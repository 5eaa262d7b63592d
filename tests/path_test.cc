#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>

#include "dialogue/build_command.h"

namespace quendral::testing {
namespace {

struct PathCase {
  const char* path;
  PathStyle style;
  const char* folder;
  const char* help_file;  // the name with its extension made .hlp
};

// A dot in a folder's name is no extension, a leading dot names a hidden
// file, and on Windows a backslash and a drive's colon end folders too.
constexpr PathCase kCases[] = {
    {"topics.txt", PathStyle::posix, "", "topics.hlp"},
    {"topics", PathStyle::posix, "", "topics.hlp"},
    {"a.b.txt", PathStyle::posix, "", "a.b.hlp"},
    {"dir.v2/topics", PathStyle::posix, "dir.v2/", "dir.v2/topics.hlp"},
    {".hidden", PathStyle::posix, "", ".hidden.hlp"},
    {"dir/.hidden", PathStyle::posix, "dir/", "dir/.hidden.hlp"},
    {"../topics", PathStyle::posix, "../", "../topics.hlp"},
    {"/", PathStyle::posix, "/", "/.hlp"},
    // A backslash is a byte of the name on POSIX.
    {"my.folder\\topics", PathStyle::posix, "", "my.hlp"},
    {"my.folder\\topics", PathStyle::windows, "my.folder\\", "my.folder\\topics.hlp"},
    {"C:\\proj.v2\\topics", PathStyle::windows, "C:\\proj.v2\\",
     "C:\\proj.v2\\topics.hlp"},
    {"..\\topics", PathStyle::windows, "..\\", "..\\topics.hlp"},
    {"dir.v2/topics", PathStyle::windows, "dir.v2/", "dir.v2/topics.hlp"},
    {".hidden", PathStyle::windows, "", ".hidden.hlp"},
    {"C:.hidden", PathStyle::windows, "C:", "C:.hidden.hlp"},
    {"C:topics.txt", PathStyle::windows, "C:", "C:topics.hlp"},
    {"\\\\server\\share.1\\topics", PathStyle::windows, "\\\\server\\share.1\\",
     "\\\\server\\share.1\\topics.hlp"},
    // Only a letter and a colon make a drive.
    {"1:x.txt", PathStyle::windows, "", "1:x.hlp"},
};

TEST(Path, SplitsAndReplacesTheExtensionInEachStyle) {
  for (const PathCase& c : kCases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(split_path(c.path, c.style).folder, c.folder);
    EXPECT_EQ(with_extension(c.path, ".hlp", c.style), c.help_file);
  }
}

TEST(Path, DefaultHelpFileNameFollowsTheSystemsRules) {
  for (const PathCase& c : kCases) {
    if (c.style != native_path_style()) continue;
    SCOPED_TRACE(c.path);
    EXPECT_EQ(default_help_file_name(c.path), c.help_file);
  }
}

}  // namespace
}  // namespace quendral::testing
