/* The programs' start on Windows. The C runtime would hand main its
   arguments in the ANSI code page, losing every character that cannot spell;
   linked with -municode it starts here instead, with them in UTF-16, and
   main gets them as UTF-8: names on the command line are UTF-8 inside the
   tool, as typed ones are. C, because C++ may not call main. */
#include <stdlib.h>
#include <windows.h>

int main(int argc, char** argv);

int wmain(int argc, wchar_t** wide) {
  char** argv = calloc((size_t)argc + 1, sizeof *argv);
  if (argv == NULL) return EXIT_FAILURE;
  for (int i = 0; i < argc; ++i) {
    int size = WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, NULL, 0, NULL, NULL);
    argv[i] = malloc(size > 0 ? (size_t)size : 1);
    if (argv[i] == NULL) return EXIT_FAILURE;
    argv[i][0] = '\0';
    if (size > 0) WideCharToMultiByte(CP_UTF8, 0, wide[i], -1, argv[i], size, NULL, NULL);
  }
  /* The copies live as long as the process, as the runtime's own do. */
  return main(argc, argv);
}
