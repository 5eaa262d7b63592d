// Deterministic help sources for the benchmarks and for the tests of large
// sources: the same bytes on every machine and every run, so that timings can
// be compared.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quendral::testing {

enum class SourceKind {
  plain,     // CR LF lines without labels, a few longer than a piece
  lf_only,   // the same lines ended by a line feed alone
  cr_heavy,  // lone CRs inside lines, CR CR LF ends: the costly translation
  labelled,  // the largest source whose index numbers still fit 16 bits
};

// Parses "plain", "lf", "cr" or "labelled"; false for anything else.
bool parse_source_kind(std::string_view word, SourceKind& kind);

// Hands `size` bytes of text of `kind` to `sink` in chunks of a few MiB, so
// that a GiB never has to be held at once. Labelled text has one size of its
// own and ignores `size`.
template <typename Sink>
void generate_source(SourceKind kind, std::uint64_t size, Sink&& sink);

// Makes the lines of the unlabelled kinds.
class LineMaker {
 public:
  explicit LineMaker(SourceKind kind) : kind_(kind) {}
  // Appends one line, never taking `out` past `room` more bytes; a line that
  // would not fit is cut to fit and still gets its line end.
  void append_line(std::string& out, std::uint64_t room);

 private:
  std::uint32_t next_random();

  SourceKind kind_;
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

// The largest legal labelled source: one-line blocks, then a last block of
// kLastBlockLines lines, so that the last start is just under 32767.
std::string largest_labelled_source();

inline constexpr int kLastBlockLines = 32000;

template <typename Sink>
void generate_source(SourceKind kind, std::uint64_t size, Sink&& sink) {
  if (kind == SourceKind::labelled) {
    std::string text = largest_labelled_source();
    sink(text);
    return;
  }
  constexpr std::uint64_t kChunk = 4u << 20;
  LineMaker maker(kind);
  std::string chunk;
  std::uint64_t made = 0;
  while (made < size) {
    chunk.clear();
    while (chunk.size() < kChunk && made + chunk.size() < size) {
      maker.append_line(chunk, size - made - chunk.size());
    }
    made += chunk.size();
    sink(chunk);
  }
}

}  // namespace quendral::testing
