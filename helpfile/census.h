// The census: the first of the two reads of the help source. It counts the
// label lines and keeps each block's record, so that the index is written
// without reading the source again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "helpfile/format.h"
#include "helpfile/progress.h"
#include "helpsource/help_source.h"

namespace quendral {

// A block as the census found it. Its start waits for the label count.
// Blocks are kept only while every start and count fits a help file, so
// each number fits in 32 bits, and a record takes 20 bytes.
struct KeptBlock {
  std::uint32_t name_at = 0;   // where its name stands in Census::names
  std::int32_t position = 0;   // piece position of its label line, from 1
  std::int32_t count = 0;      // body lines
  std::int32_t line = 0;       // the help source line of its label line
  std::uint8_t name_size = 0;  // at most kRecordNameMax
};

struct Census {
  std::int64_t labels = 0;
  std::int64_t pieces = 0;
  // False once a start or a count cannot stand in a help file. Blocks are
  // kept only while all fit, so they never outnumber what a help file can
  // index, whatever the source holds.
  bool fits = true;
  std::vector<KeptBlock> blocks;
  std::string names;
  // What the text holds, and how many bytes of the file it takes.
  TextFacts text;
};

// The label name of the diagnostics: names of more characters than this are
// warned about, since the format description promises no more.
inline constexpr std::size_t kAdvisedNameMax = 19;

// Reads pieces from wherever the source stands to the end of its text, and
// tells `progress`, if given, what the author should know.
Census count_labels(HelpSource& source, BuildProgress* progress = nullptr);

std::string_view name_of(const Census& census, const KeptBlock& block);

// The index record of a kept block: its start counts all of the census's
// labels, since that many records stand before the body.
IndexRecord record_of(const Census& census, const KeptBlock& block);

}  // namespace quendral
