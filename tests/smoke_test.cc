/*
 * Runs the built tool on a two-label source, checking exit status, the help file's size and that
 * the console output opens with the banner.
 */
#include <gtest/gtest.h>

#include "tests/test_support.h"

namespace quendral::testing {
namespace {

TEST(Smoke, WorkedExampleBuildsTheHelpFile) {
  TempDir dir;
  write_file(dir / "TOPICS.TXT",
             "Intro line\r\n~first\r\nLine one\r\nLine two\r\n~second\r\nOnly line\r\n");
  ToolRun run = run_tool(dir.path(), "TOPICS.TXT TOPICS.OUT\n");
  EXPECT_EQ(run.status, 0);
  // Two 43-byte index records plus a 60-byte CR LF body.
  EXPECT_EQ(read_file(dir / "TOPICS.OUT").size(), 146u);
  EXPECT_EQ(run.output.substr(0, banner_output().size()), banner_output());
}

}  // namespace
}  // namespace quendral::testing
