// Random help sources for the differential and property tests. Each draws
// from the generator it is given, so a failing case is found again from its
// seed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace quendral::testing {

// Up to 600 bytes rich in CR, NUL, tabs, tildes and the odd Ctrl-Z, some
// mostly short lines, some lines around and past a piece, where CR LF pairs
// fall on the 79th and 80th byte.
std::string random_source(std::mt19937& random);

// Lines whose length, tildes, NULs and line ends fall on and around piece
// edges, where the bulk passes work out piece starts from line offsets.
std::string edge_source(std::mt19937& random);

// Labelled sources whose help file a reader can check line by line: names of
// at most 62 bytes, any byte but white space, NUL and Ctrl-Z; no NUL in the
// text; all three line ends; long lines and tildes past a piece; sometimes a
// Ctrl-Z with more text behind it.
class LabelledSourceGenerator {
 public:
  explicit LabelledSourceGenerator(std::uint32_t seed) : random_(seed) {}
  std::string source();

 private:
  std::size_t pick(std::size_t below) { return random_() % below; }
  std::string name();
  std::string label_line();
  std::string filler(std::size_t length);

  std::mt19937 random_;
  std::vector<std::string> names_;
};

}  // namespace quendral::testing
