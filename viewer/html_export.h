// A help file as one web page: every block as a section under its name, with
// a table of contents from the index.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "quendral/reader.hpp"

namespace quendral {

// Writes the page for `help` to `put`, titled `title` (the file's name): a
// self-contained HTML5 document, its stylesheet inside and no script. Each
// block is a section whose id comes from its name; its lines are in a <pre>
// with what HTML gives meaning escaped and control bytes shown as \xHH. The
// page declares UTF-8 when every name and line is UTF-8, else Windows-1252,
// the code page such help sources were written in, and says so in its
// footer. A block the index does not describe fails the export with its
// error; what was written by then is no whole page.
reader::Error write_html(const reader::HelpFile& help, std::string_view title,
                         const std::function<void(std::string_view)>& put);

// The id of a block's section: "b-" and its name, with every byte other than
// an ASCII letter, digit, '-' and '.' as _HH; `nth` (from 1) tells apart
// blocks of the same name.
std::string html_anchor(std::string_view name, std::size_t nth);

// Text as HTML text: &, <, > and " as references, control bytes other than
// tab as \xHH, and in `utf8` text also U+0080 to U+009F; in Windows-1252
// text, the five bytes it leaves undefined.
std::string html_text(std::string_view text, bool utf8);

}  // namespace quendral
