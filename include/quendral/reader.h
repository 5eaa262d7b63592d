/* libquendral: reading QUENDRAL help files, the C interface.
 *
 * A help file is an index of one record per block (name, start line, line
 * count) followed by the help source it was built from. This library opens
 * one, lists and finds its blocks, gives a block's lines, checks that the
 * index describes the body, and gives the help source back. It never writes
 * to a terminal or to any stream of the program; it hands bytes to the
 * caller's functions instead.
 *
 * Every type is opaque and every function returns a status, so that the
 * library can change inside without breaking the programs built against it.
 * No C++ exception leaves any function. A quendral_help_file may be used by
 * one thread at a time; distinct ones need no locking.
 *
 * Example: print the block "intro" of topics.hlp.
 *
 *   static int print(void *out, const char *text, size_t size) {
 *     fprintf(out, "%.*s\n", (int)size, text);
 *     return 0;
 *   }
 *   quendral_help_file *help;
 *   size_t block;
 *   if (quendral_open("topics.hlp", &help, NULL) != QUENDRAL_OK) return 1;
 *   if (quendral_find(help, "intro", &block) == QUENDRAL_OK)
 *     quendral_read_block(help, block, 0, print, stdout, NULL);
 *   quendral_close(help);
 */
#ifndef QUENDRAL_READER_H
#define QUENDRAL_READER_H

#include <stddef.h>
#include <stdint.h>

/* The version of these headers. quendral_version() gives the version of the
 * library that a program runs with, which may be a later 1.x. */
#define QUENDRAL_VERSION_MAJOR 1
#define QUENDRAL_VERSION_MINOR 0
#define QUENDRAL_VERSION_PATCH 0
#define QUENDRAL_VERSION_STRING "1.0.0"
/* One number to compare: 10000 * major + 100 * minor + patch. */
#define QUENDRAL_VERSION_NUMBER \
  (QUENDRAL_VERSION_MAJOR * 10000 + QUENDRAL_VERSION_MINOR * 100 + QUENDRAL_VERSION_PATCH)

/* What the library exports. Programs that link the static library on
 * Windows define QUENDRAL_STATIC (the CMake package and quendral.pc do). */
#if defined(QUENDRAL_STATIC)
#define QUENDRAL_API
#elif defined(_WIN32)
#if defined(QUENDRAL_BUILDING)
#define QUENDRAL_API __declspec(dllexport)
#else
#define QUENDRAL_API __declspec(dllimport)
#endif
#else
#define QUENDRAL_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Why a call did not do what was asked. New codes may come in later 1.x
 * versions; treat an unknown one as a failure. */
typedef enum quendral_status {
  QUENDRAL_OK = 0,
  QUENDRAL_CANNOT_OPEN = 1,     /* the file cannot be opened */
  QUENDRAL_CANNOT_READ = 2,     /* a read failed, or it is no regular file */
  QUENDRAL_NOT_A_HELP_FILE = 3, /* the bytes are no help file */
  QUENDRAL_BAD_BLOCK = 4,       /* the block's record does not describe it */
  QUENDRAL_CHANGED = 5,         /* the file changed after it was opened */
  QUENDRAL_NO_SUCH_BLOCK = 6,   /* no block has that name or number */
  QUENDRAL_NO_SOURCE = 7,       /* no help source builds this help file */
  QUENDRAL_STOPPED = 8,         /* the caller's function asked to stop */
  QUENDRAL_INVALID_ARGUMENT = 9,
  QUENDRAL_OUT_OF_MEMORY = 10
} quendral_status;

/* How serious a finding of quendral_check is. */
typedef enum quendral_severity {
  QUENDRAL_ERROR = 0,  /* the index does not describe the body */
  QUENDRAL_WARNING = 1 /* sound, but likely not what was meant */
} quendral_severity;

typedef struct quendral_help_file quendral_help_file;

/* A failure in detail: its status, the help file line at fault (0 when no
 * one line is), and a message in English without the file's name, such as
 * "cannot open: No such file or directory". Functions that take a
 * quendral_error ** set it on failure when it is not NULL; the caller frees
 * it. Messages show control bytes of names as \xHH escapes. */
typedef struct quendral_error quendral_error;

QUENDRAL_API quendral_status quendral_error_status(const quendral_error* error);
QUENDRAL_API int64_t quendral_error_line(const quendral_error* error);
QUENDRAL_API const char* quendral_error_message(const quendral_error* error);
QUENDRAL_API void quendral_error_free(quendral_error* error);

/* A short English text for a status, such as "no such block". */
QUENDRAL_API const char* quendral_status_text(quendral_status status);

/* Text as a terminal may show it: control bytes as \xHH escapes (below
 * 0x20, 0x7F, and the C1 controls 0x80 to 0x9F, both as single bytes that
 * are no part of a UTF-8 character and as U+0080 to U+009F in UTF-8, each of
 * their bytes), everything else, other UTF-8 characters too, as it is.
 * Writes at most out_size bytes and a NUL when there is room, and returns
 * the size of the whole text, as snprintf does. For names and paths in a
 * program's messages. */
QUENDRAL_API size_t quendral_shown(const char* text, size_t size, char* out,
                                   size_t out_size);

/* The widths an index record gives a name and a number: listings of the
 * blocks line up with the index when they use the same. */
#define QUENDRAL_RECORD_NAME_WIDTH 25
#define QUENDRAL_RECORD_NUMBER_WIDTH 5

/* The version of the library running, such as "1.0.0". */
QUENDRAL_API const char* quendral_version(void);

/* Opens a help file and reads its index. On success *help is a handle that
 * quendral_close frees; on failure it is NULL. */
QUENDRAL_API quendral_status quendral_open(const char* path, quendral_help_file** help,
                                           quendral_error** error);
/* The same for an open file descriptor (on Windows: 0, 1 or 2), which stays
 * the caller's. The library reads it from its start and moves its position. */
QUENDRAL_API quendral_status quendral_open_fd(int fd, quendral_help_file** help,
                                              quendral_error** error);
/* The same for a help file held in memory; the bytes are copied. */
QUENDRAL_API quendral_status quendral_open_memory(const void* bytes, size_t size,
                                                  quendral_help_file** help,
                                                  quendral_error** error);
QUENDRAL_API void quendral_close(quendral_help_file* help);

/* The blocks in index order, numbered from 0. The name stays valid until
 * quendral_close; *size (when size is not NULL) gets its length. Out of range:
 * NULL and -1. A name holds no NUL byte but may hold other control bytes. */
QUENDRAL_API size_t quendral_block_count(const quendral_help_file* help);
QUENDRAL_API const char* quendral_block_name(const quendral_help_file* help, size_t block,
                                             size_t* size);
/* The help file line of the block's first line, and its number of lines as
 * the index counts them: one per line piece of at most 79 bytes. */
QUENDRAL_API int64_t quendral_block_start(const quendral_help_file* help, size_t block);
QUENDRAL_API int64_t quendral_block_lines(const quendral_help_file* help, size_t block);

/* The first block in index order with exactly this name. */
QUENDRAL_API quendral_status quendral_find(const quendral_help_file* help,
                                           const char* name, size_t* block);

/* At most this many close names. */
#define QUENDRAL_CLOSE_NAMES_MAX 3
/* Blocks whose names are close to `name`, for a name that no block has:
 * the same but for ASCII case, then a few typing errors away, then names that
 * begin with it; best first, one block per name. Writes at most `max` block
 * numbers to `blocks` and returns how many. */
QUENDRAL_API size_t quendral_close_names(const quendral_help_file* help, const char* name,
                                         size_t* blocks, size_t max);

/* Takes bytes; returns 0 to go on, anything else to stop. */
typedef int (*quendral_text_fn)(void* context, const char* text, size_t size);

/* Flags of quendral_read_block. */
/* Control bytes other than tab and CR as \xHH escapes, as quendral_shown
 * gives them: text safe to show on a terminal, as quendral-view shows it
 * there. */
#define QUENDRAL_ESCAPE_CONTROLS 1u

/* Hands each line of the block to `line`, in order, without its line end.
 * A line is its pieces joined, so there may be fewer lines than
 * quendral_block_lines counts; the body is never copied whole. Stops with
 * QUENDRAL_STOPPED when `line` asks to; fails with QUENDRAL_BAD_BLOCK when
 * the record does not describe its block, rather than give another block's
 * lines. */
QUENDRAL_API quendral_status quendral_read_block(const quendral_help_file* help,
                                                 size_t block, unsigned flags,
                                                 quendral_text_fn line, void* context,
                                                 quendral_error** error);

/* Takes one finding of quendral_check; returns 0 to go on. */
typedef int (*quendral_finding_fn)(void* context, int64_t line,
                                   quendral_severity severity, const char* text,
                                   size_t size);

/* Checks that the index describes the body: each finding, in line order, to
 * `finding`. When there is no error but no help source builds the file byte
 * for byte (so quendral_source returns QUENDRAL_NO_SOURCE), a warning at
 * line 1 says so first. QUENDRAL_OK when there is no error (warnings
 * allowed), QUENDRAL_BAD_BLOCK when there is one, QUENDRAL_STOPPED when
 * `finding` asked to stop, and the reader's status (such as
 * QUENDRAL_CANNOT_READ) when the file could not be read. A file that does
 * not open has one more finding, which quendral_open gives: its error at
 * its line. */
QUENDRAL_API quendral_status quendral_check(const quendral_help_file* help,
                                            quendral_finding_fn finding, void* context);

/* Gives back a help source that builds the help file again byte for byte,
 * in pieces to `write`: the body as it stands, or, for a help file built
 * from a source with NUL bytes, the body with those cuts put back. Works on
 * files that do not open as help files too, hence its own three forms. When
 * no source builds the file, writes the body as it stands and returns
 * QUENDRAL_NO_SOURCE. */
QUENDRAL_API quendral_status quendral_source(const char* path, quendral_text_fn write,
                                             void* context, quendral_error** error);
QUENDRAL_API quendral_status quendral_source_fd(int fd, quendral_text_fn write,
                                                void* context, quendral_error** error);
QUENDRAL_API quendral_status quendral_source_memory(const void* bytes, size_t size,
                                                    quendral_text_fn write, void* context,
                                                    quendral_error** error);

#ifdef __cplusplus
}
#endif

#endif /* QUENDRAL_READER_H */
