// The writing steps: the index pass and the body pass over the help source.
#pragma once

#include <cstdint>
#include <string_view>

#include "helpfile/help_file.h"
#include "helpsource/help_source.h"
#include "platform/console.h"

namespace quendral {

inline constexpr std::string_view kRewindingMessage = "\nRewinding input file..";

// Appends one index record per block, in the order of the label lines. Every
// start counts the `label_count` records that stand before the body.
void write_index(HelpSource& source, std::int64_t label_count, HelpFile& help);

// Appends every line piece of the help source.
void write_body(HelpSource& source, HelpFile& help);

// Rewinds and runs each pass after its progress message. False when a read of
// the help source failed; the pass it failed in is the last one run.
bool write_help_file(HelpSource& source, std::int64_t label_count, HelpFile& help,
                     ConsoleOutput& console);

}  // namespace quendral
