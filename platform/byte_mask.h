// Where one byte value stands among 16 or 64 bytes, as a bit mask: the bulk
// scans handle a line per set bit instead of a byte per step. With SSE2 a
// mask takes a few instructions; the plain form gives the same bits, and
// QUENDRAL_SCALAR_SCAN chooses it so that tests can prove both alike.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) && !defined(QUENDRAL_SCALAR_SCAN)
#define QUENDRAL_SSE2_SCAN 1
#include <emmintrin.h>
#endif

namespace quendral {

inline constexpr std::size_t kLaneBytes = 16;
inline constexpr std::size_t kMaskBytes = 64;

// Bit i is set when from[i] == byte, for i below kLaneBytes.
inline std::uint64_t lane_mask(const char* from, char byte) {
#if defined(QUENDRAL_SSE2_SCAN)
  __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
  return static_cast<std::uint16_t>(
      _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte))));
#else
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < kLaneBytes; ++i)
    mask |= std::uint64_t{from[i] == byte} << i;
  return mask;
#endif
}

// Bit i is set when from[i] == byte, for i below kMaskBytes.
inline std::uint64_t byte_mask(const char* from, char byte) {
  std::uint64_t mask = 0;
  for (std::size_t lane = 0; lane < kMaskBytes / kLaneBytes; ++lane) {
    mask |= lane_mask(from + lane * kLaneBytes, byte) << (lane * kLaneBytes);
  }
  return mask;
}

// What a block of text holds that changes how it is copied.
struct ByteFindings {
  bool nul = false;
  // A line feed without a CR before it.
  bool bare_line_feed = false;
};

// Looks at every byte once, with no branch per byte: the census pays for this
// on the whole help source.
inline ByteFindings find_nul_and_bare_line_feed(const char* from, std::size_t size) {
  ByteFindings found;
  std::size_t at = 0;
  if (size > 0 && from[0] == '\n') found.bare_line_feed = true;
  if (size > 0 && from[0] == '\0') found.nul = true;
#if defined(QUENDRAL_SSE2_SCAN)
  // Each lane is compared with itself shifted by one byte, so the first
  // byte's CR partner is outside: it was looked at above.
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  __m128i bare = zero;
  __m128i nul = zero;
  for (at = 1; at + kLaneBytes <= size; at += kLaneBytes) {
    __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at));
    __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + at - 1));
    bare = _mm_or_si128(bare, _mm_andnot_si128(_mm_cmpeq_epi8(before, carriage_return),
                                               _mm_cmpeq_epi8(bytes, line_feed)));
    nul = _mm_or_si128(nul, _mm_cmpeq_epi8(bytes, zero));
  }
  found.bare_line_feed = found.bare_line_feed || _mm_movemask_epi8(bare) != 0;
  found.nul = found.nul || _mm_movemask_epi8(nul) != 0;
#else
  at = 1;
#endif
  for (; at < size; ++at) {
    found.nul = found.nul || from[at] == '\0';
    found.bare_line_feed =
        found.bare_line_feed || (from[at] == '\n' && from[at - 1] != '\r');
  }
  return found;
}

// The number of bits set. std::popcount is a library call on processors
// without a popcount instruction, the x86-64 baseline among them; this stays
// a few inline instructions everywhere.
inline int count_bits(std::uint64_t mask) {
  mask -= (mask >> 1) & 0x5555555555555555U;
  mask = (mask & 0x3333333333333333U) + ((mask >> 2) & 0x3333333333333333U);
  mask = (mask + (mask >> 4)) & 0x0f0f0f0f0f0f0f0fU;
  return static_cast<int>((mask * 0x0101010101010101U) >> 56);
}

}  // namespace quendral
