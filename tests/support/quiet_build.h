// Builds a help file the way the dialogue does, without a word on the
// console: what the tests, the fuzzer and the benchmarks build with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "helpfile/build_passes.h"
#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "helpsource/limits.h"

namespace quendral::testing {

// Says nothing. It notes the label count, and runs `at_body` as the body
// step begins: where a test makes the source fail or change between the two
// reads.
class QuietProgress final : public BuildProgress {
 public:
  std::int64_t labels = -1;  // -1 until the census has ended
  std::function<void()> at_body;

  void labels_counted(std::int64_t count) override { labels = count; }
  void writing_body() override {
    if (at_body) at_body();
  }
};

struct BuildSizes {
  std::size_t block = kDefaultBlockSize;
  std::size_t hold = kDefaultHoldSize;
};

struct QuietBuild {
  BuildOutcome outcome = BuildOutcome::source_unreadable;
  std::int64_t labels = -1;  // as counted; -1 when the census failed
  bool closed = false;       // whether close_help_file reported every byte written
  std::string help;          // a regular help file's bytes after its close
};

// Opens `help_name` as the dialogue does (refusing the source's own file),
// builds, closes and reads the help file back. Throws when either file does
// not open.
QuietBuild build_quietly(HelpSource& source, const std::string& help_name,
                         std::size_t hold_size = kDefaultHoldSize,
                         const std::function<void()>& at_body = {});
QuietBuild build_quietly(const std::string& source_name, const std::string& help_name,
                         BuildSizes sizes = {});

}  // namespace quendral::testing
