// Everything the unit tests share, in one include: see tests/support/.
#pragma once

#include "tests/support/findings_count.h"
#include "tests/support/help_file_model.h"
#include "tests/support/pseudo_terminal.h"
#include "tests/support/quiet_build.h"
#include "tests/support/random_sources.h"
#include "tests/support/temp_files.h"
#include "tests/support/tool_process.h"
#include "tests/support/tool_runs.h"
