/*
 * Runs one help build with a QuietProgress in place of the console. It opens the help file against
 * the source's identity, builds, closes, and then gathers into a QuietBuild the outcome, the label
 * count, the close result and, for a regular file, the bytes written. The overload that takes a
 * source name first opens the source with the given block size.
 */
#include "tests/support/quiet_build.h"

#include <optional>
#include <stdexcept>

#include "tests/support/temp_files.h"

namespace quendral::testing {

QuietBuild build_quietly(HelpSource& source, const std::string& help_name,
                         std::size_t hold_size, const std::function<void()>& at_body) {
  std::optional<HelpFile> help = open_help_file(help_name, source.identity(), hold_size);
  if (!help) throw std::runtime_error("cannot open the help file " + help_name);
  QuietProgress progress;
  progress.at_body = at_body;
  QuietBuild built;
  built.outcome = build_help_file(source, *help, progress);
  built.labels = progress.labels;
  // Taken before the close. Only a regular help file is read back; for any other kind, such as a
  // terminal or the null device, `help` stays empty.
  bool regular = help->is_regular;
  built.closed = close_help_file(*help);
  if (regular) built.help = read_file(help_name);
  return built;
}

QuietBuild build_quietly(const std::string& source_name, const std::string& help_name,
                         BuildSizes sizes) {
  std::optional<HelpSource> source = HelpSource::open(source_name, sizes.block);
  if (!source) throw std::runtime_error("cannot open the help source " + source_name);
  return build_quietly(*source, help_name, sizes.hold);
}

}  // namespace quendral::testing
