/*
 * Gives the banner text that tests expect at the start of the tool's console output.
 */
#include "tests/support/tool_runs.h"

namespace quendral::testing {

std::string banner_output() {
  // Each line begins with CR LF rather than ending with one, and the text closes with two CR LF
  // pairs. The label line holds a backslash and an n as two plain characters, not a line feed. Any
  // change to the tool's banner must be matched here byte for byte.
  return "\r\nQUENDRAL  -- Help File Scanner/Builder"
         "\r\nTurns a help source into an indexed help file for a help viewer."
         "\r\nCopyright (c) 2026 the QUENDRAL developers; MIT licence."
         "\r\n"
         "\r\nThis program will scan an ascii input file looking for blocks"
         "\r\nof text which will be used by the help manager package as a"
         "\r\nhelp screen.  Blocks of text are delimited by labels where a"
         "\r\nlabel is:"
         "\r\n          ~labeltext\\n"
         "\r\n "
         "\r\nThe tilde character (~) must be the first character in a line"
         "\r\nand no other text must follow the labeltext on the label line."
         "\r\nThe label text can be up to 19 characters."
         "\r\nAscii text lines that follow the label line up to the next label"
         "\r\nare considered part of a block which belongs to the starting"
         "\r\nlabel.  The end of file delimits the last block of the input file."
         "\r\n\r\n";
}

}  // namespace quendral::testing
