// A finding of the build in words, as quendral --check and a build say it
// after "SOURCE:LINE: warning: ".
#pragma once

#include <string>

#include "helpfile/progress.h"

namespace quendral {

std::string diagnostic_text(const Diagnostic& diagnostic);

}  // namespace quendral
