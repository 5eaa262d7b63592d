/*
 * Words a Diagnostic as the text that follows the location and severity prefix. The name is
 * quoted, and the value and kLineNumberMax are turned into decimal, before the switch, whether or
 * not the kind uses them. Each case then picks the pieces it needs, with kAdvisedNameMax and
 * kPieceMax joined in where a limit is named.
 */
#include "dialogue/diagnostic_text.h"

#include "cli/messages.h"
#include "helpfile/census.h"
#include "helpfile/format.h"
#include "helpsource/limits.h"
#include "platform/shown_text.h"

namespace quendral {

std::string diagnostic_text(const Diagnostic& diagnostic) {
  std::string name = quoted_text(diagnostic.name);
  std::string value = std::to_string(diagnostic.value);
  std::string most = std::to_string(kLineNumberMax);
  switch (diagnostic.kind) {
    case DiagnosticKind::duplicate_label:
      return joined({"label ", name, " is also on line ", value,
                     "; its block cannot be found by name"});
    case DiagnosticKind::empty_label:
      return "label line without a name";
    case DiagnosticKind::long_label_name:
      return joined({"label ", name, " has ", value, " characters; the format promises ",
                     std::to_string(kAdvisedNameMax)});
    case DiagnosticKind::text_after_label_name:
      return joined({"text after label ", name, " is not part of its name"});
    case DiagnosticKind::long_label_line:
      return joined({"label line ", name, " is longer than ", std::to_string(kPieceMax),
                     " bytes; the rest of the line is body text"});
    case DiagnosticKind::text_after_ctrl_z:
      // Example: a value of 1 reads "the 1 byte after it is left out", and a value of 3 reads "the
      // 3 bytes after it are left out".
      return joined({"Ctrl-Z ends the text here; the ", value,
                     diagnostic.value == 1 ? " byte" : " bytes", " after it ",
                     diagnostic.value == 1 ? "is" : "are", " left out"});
    case DiagnosticKind::nul_byte:
      return "NUL byte; the rest of its line piece is left out";
    case DiagnosticKind::no_labels:
      return "no label lines; the help file has no index";
    case DiagnosticKind::block_start_too_large:
      return joined({"block ", name, " would start at help file line ", value,
                     "; help file line numbers end at ", most});
    case DiagnosticKind::block_too_long:
      return joined({"block ", name, " has more than ", most, " lines"});
  }
  // Reached only by a kind outside the listed cases, which gets an empty text.
  return {};
}

}  // namespace quendral
