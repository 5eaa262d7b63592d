// Line feeds written as CR LF: the one place that turns text into the help
// file's line ends. Several forms do the same, the fastest the processor
// has chosen at run time; QUENDRAL_LINE_ENDS names one to force it, so that
// the tests can be run with each.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quendral {

enum class LineEndForm {
  // A byte at a time, without a branch per line feed.
  plain,
  // 16 bytes at a time where they hold no line feed, else as plain.
  sse2,
  // A shuffle table: 8 bytes in, up to 16 out, no branch at all.
  ssse3,
};

inline constexpr LineEndForm kLineEndForms[] = {LineEndForm::plain, LineEndForm::sse2,
                                                LineEndForm::ssse3};

std::string_view name_of(LineEndForm form);
// Whether this build and this processor can run the form.
bool can_run(LineEndForm form);
// The form QUENDRAL_LINE_ENDS names (plain, sse2 or ssse3), where this
// processor can run it; otherwise the fastest it can.
LineEndForm chosen_line_end_form();

// Copies `size` bytes to `out` with each line feed as CR LF and returns the
// end of what it wrote. `out` has room for 2 * size bytes, and nothing more
// is written; the form must be one that can run.
char* put_crlf(LineEndForm form, char* out, const char* bytes, std::size_t size);

}  // namespace quendral
