// The help source that builds a help file again, when its source held NUL
// bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "helpreader/help_reader.h"
#include "helpreader/result.h"
#include "platform/file.h"

namespace quendral {

// The tool ends a piece's text at its first NUL and drops the rest of the
// piece with its line feed, so the body joins that text to the next piece's
// on one line while the index still counts two pieces. A body read in pieces
// then gives fewer pieces, or label lines inside lines, where the index
// counts more: a source needs a NUL and a line feed there again.

// Index lengths tried, longest first, when several leading lines of a help
// file could be its records; past them only a file without records is.
inline constexpr std::int64_t kIndexLengthsTried = 16;

// Whether the body, read in pieces as it stands, gives this index: each
// record, in order, on its own label line with its count, and no more label
// lines. Lookups then find what the body's blocks hold; but whether the body
// builds the file byte for byte (records as written, CR LF line ends) only
// find_source tells.
bool index_describes_body(const HelpIndex& index);

// Whether the file, read as a help source, builds itself byte for byte, as
// a help file without blocks does: both read as they are wanted, so a file
// of any length is compared in bounded memory. Fails only when the file
// cannot be read.
Result<bool> rebuilds_itself(const std::string& path);
// The same for a file already open, read from its first byte.
Result<bool> rebuilds_itself(const FileHandle& file);

// A help source that builds the help file at `path` again byte for byte: the
// body with a NUL and a line feed (or a NUL alone, where that fills a piece)
// before each label line that the index counts but that stands inside a body
// line, and pieces of no text where a block has fewer pieces than its count.
// Every source returned has been built in memory and compared with the
// file. Nothing when no such source exists: the file is no help file as the
// tool writes them, or larger than one with blocks can be. Fails only when
// the file cannot be read.
Result<std::optional<std::string>> rebuilding_source(const std::string& path);
// The same for a file already open, read from where it stands to its end.
Result<std::optional<std::string>> rebuilding_source(const FileHandle& handle);

// Where the help source that builds a help file byte for byte is.
enum class SourceFound {
  body,  // the file's body as it is
  cut,   // a source built in memory and compared with the file
  none,  // no source builds the file
};

// The help source that builds the file at `path` byte for byte, never one
// that only might: a file without blocks (`index` opened with no records)
// when it builds itself, compared as it is read whatever its length; else
// rebuilding_source's, which is put in `cut`. Fails only when the file
// cannot be read.
Result<SourceFound> find_source(const std::string& path, const Result<HelpIndex>& index,
                                std::optional<std::string>& cut);
// The same for a file already open, read from its first byte, with its index
// or nothing where the file did not open as a help file; its position is
// left anywhere.
Result<SourceFound> find_source(const FileHandle& file, const HelpIndex* index,
                                std::optional<std::string>& cut);

}  // namespace quendral
