// Standard input as the dialogue reads it, through a pipe that the test
// writes to piece by piece.
#include "platform/console.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <chrono>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "dialogue/dialogue.h"

namespace quendral {
namespace {

#if defined(_WIN32)
// ConsoleInput reads the process's own standard input there (a stream
// number, not a descriptor): a pipe of the test's own cannot be handed to it.
constexpr char kNoOwnPipe[] =
    "Windows' console input reads only the process's own standard input; the "
    "tool's runs with piped answers cover it";
#else
class Pipe {
 public:
  Pipe() {
    int ends[2];
    if (::pipe(ends) != 0) throw std::runtime_error("pipe");
    read_end_ = ends[0];
    write_end_ = ends[1];
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    ::close(read_end_);
    close_writing();
  }
  int read_end() const { return read_end_; }
  void write(std::string_view bytes) {
    ASSERT_EQ(::write(write_end_, bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
  }
  void close_writing() {
    if (write_end_ >= 0) ::close(write_end_);
    write_end_ = -1;
  }

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};
#endif

// A terminal whose Enter sends a lone CR must get its next prompt without
// typing on: the answer cannot wait for the byte after the CR.
TEST(ConsoleInput, AnswerEndedByALoneCrDoesNotWaitForMore) {
#if defined(_WIN32)
  GTEST_SKIP() << kNoOwnPipe;
#else
  Pipe pipe;
  ConsoleInput input(pipe.read_end());
  pipe.write("TOPICS.TXT\r");
  auto answer = std::async(std::launch::async, [&] { return read_answer(input); });
  bool ready = answer.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  pipe.close_writing();  // lets a waiting read end, so that the test does
  EXPECT_TRUE(ready) << "read_answer waited for the byte after the CR";
  EXPECT_EQ(answer.get(), "TOPICS.TXT");
#endif
}

TEST(ConsoleInput, CrLfAcrossWritesAndCtrlZEndForGood) {
#if defined(_WIN32)
  GTEST_SKIP() << kNoOwnPipe;
#else
  Pipe pipe;
  ConsoleInput input(pipe.read_end());
  pipe.write("\r");
  pipe.write("\n one\r");
  pipe.write("\ntwo\x1athree\n");
  EXPECT_EQ(read_answer(input), "one");
  EXPECT_EQ(read_answer(input), "two");
  EXPECT_EQ(read_answer(input), std::nullopt);
  pipe.write("four\n");
  EXPECT_EQ(read_answer(input), std::nullopt);
#endif
}

}  // namespace
}  // namespace quendral
