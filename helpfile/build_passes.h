// The writing steps: the index pass and the body pass over the help source.
#pragma once

#include <cstdint>
#include <string_view>

#include "helpfile/help_file.h"
#include "helpsource/help_source.h"

namespace quendral {

// What a front end hears of a build: one call as each step begins, so that
// the dialogue can show its messages and another front end its own.
class BuildProgress {
 public:
  virtual void rewinding() {}
  virtual void writing_index() {}
  virtual void writing_body() {}

 protected:
  BuildProgress() = default;
  BuildProgress(const BuildProgress&) = default;
  BuildProgress& operator=(const BuildProgress&) = default;
  ~BuildProgress() = default;
};

// Appends one index record per block, in the order of the label lines. Every
// start counts the `label_count` records that stand before the body.
void write_index(HelpSource& source, std::int64_t label_count, HelpFile& help);

// Appends every line piece of the help source.
void write_body(HelpSource& source, HelpFile& help);

// Rewinds and runs each pass after its progress message. False when a read of
// the help source failed; the pass it failed in is the last one run.
bool write_help_file(HelpSource& source, std::int64_t label_count, HelpFile& help,
                     BuildProgress& progress);

}  // namespace quendral
