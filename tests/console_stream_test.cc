// The console as other programs share it: every message is out before the
// tool goes on, and standard input is read no further than the dialogue
// needs, whatever the streams are.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <chrono>
#include <csignal>
#include <string>

#include "tests/support/tool_process.h"
#include "tests/test_support.h"

namespace quendral::testing {
namespace {

#if !defined(_WIN32)
constexpr int kPollSlice = 20;  // milliseconds between looks at a file

// Waits, within the tool's time limit, until the file holds `text`.
bool file_comes_to_hold(const std::string& path, const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + kToolTimeLimit;
  while (read_file(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::poll(nullptr, 0, kPollSlice);
  }
  return true;
}
#endif

// Each prompt can be read through a pipe while the tool waits for its answer.
TEST(ConsoleStream, PromptsThroughAPipeBeforeTheirAnswers) {
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  ToolProcess tool(dir.path());
  ASSERT_TRUE(tool.read_until(banner_output() + kAskInput));
  tool.write_input("TOPICS.TXT\n");
  ASSERT_TRUE(tool.read_until(kAskOutput));
  tool.write_input("TOPICS.OUT\n");
  EXPECT_EQ(shell_status(tool.finish()), 0);
  EXPECT_EQ(read_file(dir / "TOPICS.OUT"), kWorkedHelp);
}

// With standard output a file: a run ended while it waits has logged every
// message said until then.
TEST(ConsoleStream, LogOfARunCutShortHoldsEveryMessage) {
#if defined(_WIN32)
  GTEST_SKIP() << "the run is cut short by SIGTERM, which Windows does not send";
#else
  TempDir dir;
  write_file(dir / "TOPICS.TXT", kWorkedSource);
  int log =
      ::open((dir / "LOG.TXT").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(log, 0);
  ToolProcess tool(dir.path(), {.output = log});
  ::close(log);
  tool.write_input("MISSING.TXT\n");
  const std::string said =
      banner_output() + kAskInput + "\r\nFile [ MISSING.TXT ] not found." + kAskInput;
  ASSERT_TRUE(file_comes_to_hold(dir / "LOG.TXT", said));
  tool.send(SIGTERM);
  EXPECT_EQ(shell_status(tool.finish()), 128 + SIGTERM);
  EXPECT_EQ(read_file(dir / "LOG.TXT"), said);
#endif
}

#if !defined(_WIN32)
struct SharedInputCase {
  const char* what;
  std::string answers;
  // How much of them the first run takes: its answers and the byte that
  // ends the last of them.
  std::size_t first_takes;
};

#endif

// `{ quendral; quendral; } < answers`, and the same through a pipe: the
// first run leaves the second one its answers.
TEST(ConsoleStream, TwoRunsShareOneInput) {
#if defined(_WIN32)
  GTEST_SKIP() << "the tool is handed descriptors of the test's own (a file, a pipe) and "
                  "the offset read by lseek";
#else
  const std::string first = "TOPICS.TXT ONE.HLP";
  const std::string refused_first = "MISSING.TXT TOPICS.TXT TOPICS.TXT ONE.HLP";
  const SharedInputCase cases[] = {
      {"a line each", first + "\nTOPICS.TXT TWO.HLP\n", first.size() + 1},
      {"CR LF line ends", first + "\r\nTOPICS.TXT TWO.HLP\r\n", first.size() + 1},
      {"one line for both", first + " TOPICS.TXT TWO.HLP", first.size() + 1},
      {"blank lines between", first + "\n\n\n  TOPICS.TXT\tTWO.HLP", first.size() + 1},
      {"refused answers in the first run", refused_first + "\nTOPICS.TXT TWO.HLP\n",
       refused_first.size() + 1},
  };
  for (const SharedInputCase& c : cases) {
    for (bool from_pipe : {false, true}) {
      SCOPED_TRACE(::testing::Message() << c.what << (from_pipe ? ", pipe" : ", file"));
      TempDir dir;
      write_file(dir / "TOPICS.TXT", kWorkedSource);
      write_file(dir / "ANSWERS", c.answers);
      int input = -1;
      int ends[2] = {-1, -1};
      if (from_pipe) {
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ASSERT_EQ(::write(ends[1], c.answers.data(), c.answers.size()),
                  static_cast<ssize_t>(c.answers.size()));
        ::close(ends[1]);
        input = ends[0];
      } else {
        input = ::open((dir / "ANSWERS").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(input, 0);
      }
      for (const char* name : {"ONE.HLP", "TWO.HLP"}) {
        ToolProcess tool(dir.path(), {.input = input});
        EXPECT_EQ(shell_status(tool.finish()), 0) << name;
        EXPECT_NE(tool.output().find("\r\nFinished.\r\n"), std::string::npos) << name;
        if (!from_pipe && std::string(name) == "ONE.HLP") {
          EXPECT_EQ(::lseek(input, 0, SEEK_CUR), static_cast<off_t>(c.first_takes));
        }
      }
      ::close(input);
      EXPECT_EQ(read_file(dir / "ONE.HLP"), kWorkedHelp);
      EXPECT_EQ(read_file(dir / "TWO.HLP"), kWorkedHelp);
    }
  }
#endif
}

}  // namespace
}  // namespace quendral::testing
