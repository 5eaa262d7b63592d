// Windows' own rules, run under Wine: letter case and hard links reach the
// same file, NUL is a device like /dev/null, the read-only attribute is
// "no write permission", names are UTF-8 inside the tool.
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>

#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "platform/file.h"
#include "tests/support/windows/wide.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

constexpr char kSource[] = "~intro\r\nHello.\r\n~keys\r\nF1 help.\r\n";

bool says(const ToolRun& run, const std::string& text) {
  return run.output.find(text) != std::string::npos;
}

TEST(Windows, LetterCaseReachesTheSameFile) {
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kSource);
  std::optional<FileStatus> upper = status_of(dir / "TOPICS.TXT");
  std::optional<FileStatus> lower = status_of(dir / "topics.txt");
  ASSERT_TRUE(upper && lower);
  EXPECT_NE(upper->identity, FileIdentity{});
  EXPECT_EQ(upper->identity, lower->identity);
  // Not the same name, byte for byte, but the same file.
  ToolRun run = run_tool(dir.path(), "TOPICS.TXT topics.txt OUT.HLP\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(says(run, "Input and output can't be same file")) << run.output;
  EXPECT_FALSE(says(run, "same name")) << run.output;
  EXPECT_EQ(read_file(dir / "TOPICS.TXT"), kSource);
  EXPECT_TRUE(file_exists(dir / "OUT.HLP"));
}

TEST(Windows, HardLinkReachesTheSameFile) {
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kSource);
  ASSERT_NE(::CreateHardLinkW(wide(dir / "LINK.TXT").c_str(),
                              wide(dir / "TOPICS.TXT").c_str(), nullptr),
            0);
  ToolRun run = run_tool(dir.path(), "TOPICS.TXT LINK.TXT OUT.HLP\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(says(run, "Input and output can't be same file")) << run.output;
  EXPECT_EQ(read_file(dir / "LINK.TXT"), kSource);
  ToolRun command = run_tool(dir.path(), "", {.arguments = {"TOPICS.TXT", "LINK.TXT"}});
  EXPECT_EQ(command.status, 1);
  EXPECT_EQ(read_file(dir / "TOPICS.TXT"), kSource);
}

TEST(Windows, NulIsADeviceLikeDevNull) {
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kSource);
  ToolRun run = run_tool(dir.path(), "TOPICS.TXT NUL\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(says(run, "Finished.")) << run.output;
  EXPECT_TRUE(hidden_names(dir.path()).empty());
  std::optional<HelpFile> help = open_help_file("NUL", std::nullopt);
  ASSERT_TRUE(help);
  EXPECT_FALSE(help->is_regular);
  EXPECT_TRUE(close_help_file(*help));
}

TEST(Windows, ReadOnlyAttributeIsNoWritePermission) {
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kSource);
  write_file(dir / "RO.HLP", "old");
  std::wstring read_only = wide(dir / "RO.HLP");
  ASSERT_NE(::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_READONLY), 0);
  Expected<HelpFile> help = open_help_file(dir / "RO.HLP", std::nullopt);
  ASSERT_FALSE(help);
  EXPECT_EQ(help.status().reason(), "no write permission");
  ToolRun run = run_tool(dir.path(), "TOPICS.TXT RO.HLP OUT.HLP\n");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_TRUE(says(run, "File [ RO.HLP ] could not be created.")) << run.output;
  EXPECT_EQ(read_file(dir / "RO.HLP"), "old");
  // Else the folder could not be removed.
  ::SetFileAttributesW(read_only.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// MoveFileExW replaces the name: another hard link keeps the old help file,
// and no temporary file is left.
TEST(Windows, ReplacedWholeOtherLinksKeepTheOld) {
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kSource);
  write_file(dir / "OUT.HLP", "old");
  ASSERT_NE(::CreateHardLinkW(wide(dir / "SECOND.HLP").c_str(),
                              wide(dir / "OUT.HLP").c_str(), nullptr),
            0);
  ToolRun run = run_tool(dir.path(), "", {.arguments = {"TOPICS.TXT", "OUT.HLP"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(read_file(dir / "SECOND.HLP"), "old");
  std::string help = read_file(dir / "OUT.HLP");
  EXPECT_TRUE(help.ends_with(kSource)) << help;
  EXPECT_TRUE(hidden_names(dir.path()).empty());
}

// Hidden and system belong to the file, as its permission bits do on POSIX:
// the help file that replaces it keeps them.
TEST(Windows, ReplacedKeepsHiddenAndSystem) {
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kSource);
  write_file(dir / "OUT.HLP", "old");
  std::wstring out = wide(dir / "OUT.HLP");
  ASSERT_NE(::SetFileAttributesW(out.c_str(), kKept), 0);
  if ((::GetFileAttributesW(out.c_str()) & kKept) != kKept) {
    GTEST_SKIP() << "this file system keeps no hidden or system attribute for Wine";
  }
  ToolRun run = run_tool(dir.path(), "", {.arguments = {"TOPICS.TXT", "OUT.HLP"}});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_TRUE(read_file(dir / "OUT.HLP").ends_with(kSource));
  EXPECT_EQ(::GetFileAttributesW(out.c_str()) & kKept, kKept);
  // A new help file is neither.
  run = run_tool(dir.path(), "", {.arguments = {"TOPICS.TXT", "NEW.HLP"}});
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_EQ(::GetFileAttributesW(wide(dir / "NEW.HLP").c_str()) & kKept, 0u);
  ::SetFileAttributesW(out.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// A name is UTF-8 inside the tool and UTF-16 at the system; bytes that are
// not UTF-8 name no file.
TEST(Windows, NamesAreUtf8) {
  TempDir dir;
  const std::string name = "caf\xc3\xa9\xe2\x82\xac\xd0\xb6";
  write_file(dir / (name + ".txt"), kSource);
  ToolRun run = run_tool(dir.path(), "", {.arguments = {name + ".txt"}});
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(file_exists(dir / (name + ".hlp")));
  EXPECT_TRUE(HelpSource::open(dir / (name + ".txt")));
  EXPECT_FALSE(HelpSource::open(dir / "caf\xe9\x80.txt"));
  EXPECT_FALSE(status_of(dir / "caf\xe9\x80.txt"));
}

}  // namespace
}  // namespace quendral::testing
