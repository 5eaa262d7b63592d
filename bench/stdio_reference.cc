// The help file build written the plain stdio way, as a yardstick for the
// benchmark only: a byte at a time through getc, pieces gathered fgets-style,
// records through fprintf and the body put out byte by byte. Same answers on
// standard input, same help file.
#include <cstdio>
#include <cstring>

namespace {

constexpr int kPieceMax = 79;

struct Source {
  std::FILE* file;
  bool ended;  // a Ctrl-Z or the end of the file was met in this pass
};

// The next text byte: CR LF reads as LF, and Ctrl-Z ends the text.
int next_byte(Source& source) {
  if (source.ended) return EOF;
  int c = std::getc(source.file);
  if (c == '\r') {
    int after = std::getc(source.file);
    if (after == '\n') return '\n';
    if (after != EOF) std::ungetc(after, source.file);
  }
  if (c == EOF || c == 0x1a) {
    source.ended = true;
    return EOF;
  }
  return c;
}

bool read_piece(Source& source, char* line) {
  int taken = 0;
  while (taken < kPieceMax) {
    int c = next_byte(source);
    if (c == EOF) break;
    line[taken++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (taken == 0) return false;
  line[taken] = '\0';
  return true;
}

void rewind_source(Source& source) {
  std::rewind(source.file);
  source.ended = false;
}

int count_labels(Source& source) {
  char line[kPieceMax + 1];
  int labels = 0;
  while (read_piece(source, line)) {
    if (line[0] == '~') ++labels;
  }
  return labels;
}

void write_index(Source& source, int labels, std::FILE* out) {
  char line[kPieceMax + 1];
  char name[kPieceMax + 1];
  int position = 0;
  int start = 0;
  int count = 0;
  bool open = false;
  while (read_piece(source, line)) {
    ++position;
    if (line[0] == '~') {
      if (open) std::fprintf(out, "+ %-25s  %5d  %5d\r\n", name, start, count);
      name[0] = '\0';
      std::sscanf(line, "~%79s", name);
      start = position + labels + 1;
      count = 0;
      open = true;
    } else if (open) {
      ++count;
    }
  }
  if (open) std::fprintf(out, "+ %-25s  %5d  %5d\r\n", name, start, count);
}

void write_body(Source& source, std::FILE* out) {
  char line[kPieceMax + 1];
  while (read_piece(source, line)) {
    for (const char* c = line; *c != '\0'; ++c) {
      if (*c == '\n') std::putc('\r', out);
      std::putc(*c, out);
    }
  }
}

}  // namespace

int main() {
  char input_name[80];
  char output_name[80];
  std::printf("\nWhat is the complete input file path and name? ");
  if (std::scanf("%79s", input_name) != 1) return 1;
  std::printf("\nWhat output file name do you want? ");
  if (std::scanf("%79s", output_name) != 1) return 1;
  Source source{std::fopen(input_name, "rb"), false};
  std::FILE* out = std::fopen(output_name, "wb");
  if (source.file == nullptr || out == nullptr) return 1;
  std::printf("\nCounting Labels..");
  int labels = count_labels(source);
  std::printf("\nTotal help labels = %d", labels);
  rewind_source(source);
  std::printf("\nWriting output file header info...");
  write_index(source, labels, out);
  rewind_source(source);
  std::printf("\nWriting output file help text...");
  write_body(source, out);
  std::fclose(source.file);
  std::fclose(out);
  std::printf("\nFinished.\n\n");
  return 0;
}
