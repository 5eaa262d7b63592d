// Where one byte value stands among 16 or 64 bytes, as a bit mask: the bulk
// scans handle a line per set bit instead of a byte per step. With SSE2 a
// mask takes a few instructions; the plain form gives the same bits, and
// QUENDRAL_SCALAR_SCAN chooses it so that tests can prove both alike.
#pragma once

#include <cstddef>
#include <cstdint>

// The SSE2 forms are compiled wherever the compiler has SSE2, so that tests
// can set them beside the plain forms; QUENDRAL_SSE2_SCAN says which the
// build uses.
#if defined(__SSE2__)
#include <emmintrin.h>
#if !defined(QUENDRAL_SCALAR_SCAN)
#define QUENDRAL_SSE2_SCAN 1
#endif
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
