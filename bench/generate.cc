// Writes a deterministic help source for the benchmark:
//   quendral_bench_generate KIND OUTPUT [MIB]
// KIND is plain, lf, cr or labelled; MIB (default 1) is ignored for labelled.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/source_text.h"

int main(int argc, char** argv) {
  using namespace quendral::testing;
  SourceKind kind;
  if (argc < 3 || argc > 4 || !parse_source_kind(argv[1], kind)) {
    std::fprintf(stderr, "usage: %s plain|lf|cr|labelled OUTPUT [MIB]\n", argv[0]);
    return 2;
  }
  std::uint64_t mib = argc == 4 ? std::strtoull(argv[3], nullptr, 10) : 1;
  std::FILE* out = std::fopen(argv[2], "wb");
  if (out == nullptr) {
    std::perror(argv[2]);
    return 1;
  }
  bool ok = true;
  generate_source(kind, mib << 20, [&](const std::string& chunk) {
    ok = ok && std::fwrite(chunk.data(), 1, chunk.size(), out) == chunk.size();
  });
  ok = std::fclose(out) == 0 && ok;
  if (!ok) std::perror(argv[2]);
  return ok ? 0 : 1;
}
