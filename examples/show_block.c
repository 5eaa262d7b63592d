/* show_block FILE NAME: prints the lines of block NAME of help file FILE,
 * as quendral-view FILE NAME does. Built against libquendral's C interface. */
#include <quendral/reader.h>
#include <stdio.h>

static int print_line(void* out, const char* text, size_t size) {
  fwrite(text, 1, size, out);
  return putc('\n', out) == EOF;
}

int main(int argc, char** argv) {
  quendral_help_file* help;
  quendral_error* error = NULL;
  size_t block;
  quendral_status status;
  if (argc != 3) {
    fputs("usage: show_block FILE NAME\n", stderr);
    return 2;
  }

  status = quendral_open(argv[1], &help, &error);
  if (status == QUENDRAL_OK) {
    status = quendral_find(help, argv[2], &block);
    if (status == QUENDRAL_OK) {
      status = quendral_read_block(help, block, 0, print_line, stdout, &error);
    }
    quendral_close(help);
  }

  if (status != QUENDRAL_OK) {
    fprintf(stderr, "show_block: %s: %s\n", argv[1],
            error ? quendral_error_message(error) : quendral_status_text(status));
  }
  quendral_error_free(error);
  return status == QUENDRAL_OK ? 0 : 1;
}
