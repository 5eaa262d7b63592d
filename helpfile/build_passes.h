// The build: the census, then the writing steps, the index and the body.
#pragma once

#include <cstdint>

#include "helpfile/census.h"
#include "helpfile/help_file.h"
#include "helpfile/progress.h"
#include "helpsource/help_source.h"

namespace quendral {

enum class BuildOutcome {
  // Everything is handed to the help file; whether it all got there, its
  // close tells.
  written,
  // A read failed: the source's status tells why.
  source_unreadable,
  // The source changed between its two reads.
  source_changed,
  // A start or a count would not fit a help file: nothing was written.
  too_many_lines,
  // The front end said not to go on after the census: nothing was written.
  stopped,
};

// Whether the body is the text's bytes as the file holds them: every line end
// is a CR LF already and no NUL cuts a piece's text short.
bool body_is_verbatim(const TextFacts& text);

// Appends the record of every block the census kept, in source order.
void write_index(const Census& census, HelpFile& help);

// Appends the text of the help source, each line feed as CR LF: the file's
// own bytes by the system's copy when they need no change, else piece by
// piece.
BuildOutcome write_body(HelpSource& source, const Census& census, HelpFile& help);

// The writing steps, each after its progress call.
BuildOutcome write_help_file(HelpSource& source, const Census& census, HelpFile& help,
                             BuildProgress& progress);

// The census and the writing steps, from the source's first byte.
BuildOutcome build_help_file(HelpSource& source, HelpFile& help, BuildProgress& progress);

}  // namespace quendral
