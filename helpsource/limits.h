// Every byte count and limit of the help source and help file formats.
#pragma once

#include <cstddef>

#include "platform/dos_text.h"

namespace quendral {

// A line piece holds at most this many bytes; longer lines are read as several pieces.
inline constexpr std::size_t kPieceMax = 79;
// The caller's line buffer: a piece and the NUL byte behind it.
inline constexpr std::size_t kLineBufferSize = kPieceMax + 1;
// Help file line numbers, starts and counts are signed 16-bit in the format.
inline constexpr long kLineNumberMax = 32767;
// Width of the name column of an index record; longer names widen the record.
inline constexpr int kRecordNameWidth = 25;
// Width of the start and count columns of an index record.
inline constexpr int kRecordNumberWidth = 5;
// How many bytes the reader asks the file for at once, and how many bytes the
// help file gathers before handing them on. Tests pass tiny sizes to reach
// every block edge. 64 KiB is where bench/ stops gaining: fewer system calls
// no longer pay once a block outgrows the fastest caches.
inline constexpr std::size_t kDefaultBlockSize = std::size_t{64} * 1024;
inline constexpr std::size_t kDefaultHoldSize = std::size_t{64} * 1024;

// The first byte of a label line.
inline constexpr char kTilde = '~';

// Reading help files back. A label name fills a piece but for its tilde.
inline constexpr std::size_t kLabelNameMax = kPieceMax - 1;
// Longer lines are body text: a record's name is a label name, its numbers
// fit in 64 bits, and the blanks between them are few.
inline constexpr std::size_t kRecordLineMax = 256;
inline constexpr std::size_t kRecordNumberDigitsMax = 18;
// The reader scans whole help files; bigger reads than the tool's keep that
// to milliseconds.
inline constexpr std::size_t kHelpFileScanSize = 65536;

}  // namespace quendral
