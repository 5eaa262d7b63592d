// The byte counts and limits of reading a help source.
#pragma once

#include <cstddef>

#include "platform/dos_text.h"

namespace quendral {

// A line piece holds at most this many bytes; longer lines are read as several pieces.
inline constexpr std::size_t kPieceMax = 79;
// The caller's line buffer: a piece and the NUL byte behind it.
inline constexpr std::size_t kLineBufferSize = kPieceMax + 1;
// How many bytes the reader asks the file for at once. Tests pass tiny sizes
// to reach every block edge. 64 KiB is where bench/ stops gaining: fewer
// system calls no longer pay once a block outgrows the fastest caches.
inline constexpr std::size_t kDefaultBlockSize = std::size_t{64} * 1024;

// The first byte of a label line.
inline constexpr char kTilde = '~';

}  // namespace quendral
