#include "platform/line_ends.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/dos_text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define QUENDRAL_X86 1
#endif

namespace quendral {

namespace {

// The environment variable that forces a form.
constexpr const char* kFormVariable = "QUENDRAL_LINE_ENDS";

// A CR is written at every byte's place and the byte behind it when it is a
// line feed, or over it when not: the output grows by one byte per line
// feed, and nothing depends on a guess about where the next one is.
char* put_plain(char* out, const char* bytes, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    char c = bytes[i];
    std::size_t line_feed = c == kLineFeed ? 1 : 0;
    out[0] = kCarriageReturn;
    out[line_feed] = c;
    out += 1 + line_feed;
  }
  return out;
}

#if defined(__SSE2__)
constexpr std::size_t kLane = 16;

char* put_sse2(char* out, const char* bytes, std::size_t size) {
  const __m128i line_feed = _mm_set1_epi8(kLineFeed);
  std::size_t at = 0;
  for (; at + kLane <= size; at += kLane) {
    __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(lane, line_feed)) == 0) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out), lane);
      out += kLane;
    } else {
      out = put_plain(out, bytes + at, kLane);
    }
  }
  return put_plain(out, bytes + at, size - at);
}
#endif

#if defined(QUENDRAL_X86)
// For each pattern of line feeds among 8 bytes: where each output byte comes
// from among the 8 bytes and, at index 8, a CR; and how many bytes come out.
struct Shuffle {
  std::array<std::uint8_t, 16> from{};
  std::uint8_t length = 0;
};

constexpr std::size_t kGroup = 8;
constexpr std::uint8_t kCrIndex = kGroup;

constexpr std::array<Shuffle, 256> make_shuffles() {
  std::array<Shuffle, 256> shuffles{};
  for (std::size_t pattern = 0; pattern < shuffles.size(); ++pattern) {
    Shuffle& shuffle = shuffles[pattern];
    std::size_t out = 0;
    for (std::size_t i = 0; i < kGroup; ++i) {
      if (((pattern >> i) & 1) != 0) shuffle.from[out++] = kCrIndex;
      shuffle.from[out++] = static_cast<std::uint8_t>(i);
    }
    shuffle.length = static_cast<std::uint8_t>(out);
  }
  return shuffles;
}

constexpr std::array<Shuffle, 256> kShuffles = make_shuffles();

// Each group of 8 bytes stores 16, of which the pattern's length count: the
// next group writes over the rest. A group that may store past 2 * size
// never does, since the bytes before it took at least one each.
__attribute__((target("ssse3"))) char* put_ssse3(char* out, const char* bytes,
                                                 std::size_t size) {
  const __m128i line_feed = _mm_set1_epi8(kLineFeed);
  const __m128i carriage_returns = _mm_set1_epi8(kCarriageReturn);
  std::size_t at = 0;
  // 16 bytes a load, one pattern for both groups of 8.
  for (; at + 2 * kGroup <= size; at += 2 * kGroup) {
    __m128i lane = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    auto patterns =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(lane, line_feed)));
    const Shuffle& low = kShuffles[patterns & 0xffU];
    const Shuffle& high = kShuffles[patterns >> kGroup];
    __m128i low_from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low.from.data()));
    __m128i high_from =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(high.from.data()));
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_shuffle_epi8(_mm_unpacklo_epi64(lane, carriage_returns), low_from));
    out += low.length;
    _mm_storeu_si128(
        reinterpret_cast<__m128i*>(out),
        _mm_shuffle_epi8(_mm_unpackhi_epi64(lane, carriage_returns), high_from));
    out += high.length;
  }
  for (; at + kGroup <= size; at += kGroup) {
    __m128i group = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + at));
    unsigned pattern =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(group, line_feed))) &
        0xffU;
    const Shuffle& shuffle = kShuffles[pattern];
    __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(shuffle.from.data()));
    __m128i with_cr = _mm_unpacklo_epi64(group, carriage_returns);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(with_cr, from));
    out += shuffle.length;
  }
  return put_plain(out, bytes + at, size - at);
}
#endif

LineEndForm fastest_form() {
#if defined(QUENDRAL_SCALAR_SCAN)
  // The build of the plain forms uses them unless told otherwise.
  return LineEndForm::plain;
#else
  if (can_run(LineEndForm::ssse3)) return LineEndForm::ssse3;
  if (can_run(LineEndForm::sse2)) return LineEndForm::sse2;
  return LineEndForm::plain;
#endif
}

}  // namespace

std::string_view name_of(LineEndForm form) {
  switch (form) {
    case LineEndForm::plain:
      return "plain";
    case LineEndForm::sse2:
      return "sse2";
    case LineEndForm::ssse3:
      return "ssse3";
  }
  return "plain";
}

#if defined(__SSE2__)
constexpr bool kHaveSse2 = true;
#else
constexpr bool kHaveSse2 = false;
#endif

bool can_run(LineEndForm form) {
  switch (form) {
    case LineEndForm::plain:
      return true;
    case LineEndForm::sse2:
      return kHaveSse2;
    case LineEndForm::ssse3:
#if defined(QUENDRAL_X86)
      return __builtin_cpu_supports("ssse3");
#else
      return false;
#endif
  }
  return false;
}

LineEndForm chosen_line_end_form() {
  if (const char* wanted = std::getenv(kFormVariable)) {
    for (LineEndForm form : kLineEndForms) {
      if (name_of(form) == wanted && can_run(form)) return form;
    }
  }
  return fastest_form();
}

char* put_crlf(LineEndForm form, char* out, const char* bytes, std::size_t size) {
  switch (form) {
    case LineEndForm::plain:
      break;
    case LineEndForm::sse2:
#if defined(__SSE2__)
      return put_sse2(out, bytes, size);
#else
      break;
#endif
    case LineEndForm::ssse3:
#if defined(QUENDRAL_X86)
      return put_ssse3(out, bytes, size);
#else
      break;
#endif
  }
  return put_plain(out, bytes, size);
}

void append_crlf(std::string& out, std::string_view text) {
  std::size_t at = out.size();
  out.resize(at + 2 * text.size());
  char* end = put_crlf(LineEndForm::plain, out.data() + at, text.data(), text.size());
  out.resize(static_cast<std::size_t>(end - out.data()));
}

}  // namespace quendral
