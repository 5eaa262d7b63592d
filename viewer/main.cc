#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/file.h"
#include "platform/opened.h"
#include "platform/pager.h"
#include "platform/replacement.h"
#include "viewer/reading.h"
#include "viewer/view.h"

namespace {

std::optional<std::string> write_stdout(std::string_view bytes) {
  // Flushed at every call, so that a full disk or a closed pipe is found at
  // once, whatever the size of the output.
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() ||
      std::fflush(stdout) != 0) {
    return quendral::last_failure_reason();
  }
  return std::nullopt;
}

// Standard output for a person at a terminal: held until it is more than
// the screen shows, and then handed to the pager with all that follows; what
// fits on the screen is written as it is when the command ends. Elsewhere,
// and with --no-pager, written straight on.
class Screen {
 public:
  explicit Screen(std::optional<quendral::TerminalSize> size) : size_(size) {}

  std::optional<std::string> write(const quendral::ViewOutput& out,
                                   std::string_view bytes) {
    if (deciding_ && (!size_ || !out.may_page)) deciding_ = false;
    if (!deciding_) return write_stdout(bytes);
    held_ += bytes;
    for (char byte : bytes) lines_ += byte == '\n' ? 1 : 0;
    // A screen shows its rows less one, which the shell's prompt takes.
    if (lines_ < size_->rows) return std::nullopt;
    deciding_ = false;
    std::optional<std::string> command = quendral::pager_command(
        std::getenv("QUENDRAL_PAGER"), std::getenv("PAGER"),
        quendral::program_on_path(std::string(quendral::kDefaultPagerProgram)));
    if (command) pager_ = quendral::Pager::start(*command);
    std::string held = std::move(held_);
    held_.clear();
    return write_stdout(held);
  }

  // What is still held, then the pager's end.
  std::optional<std::string> finish() {
    std::optional<std::string> failure;
    if (!held_.empty()) failure = write_stdout(held_);
    held_.clear();
    pager_.finish();
    return failure;
  }

 private:
  std::optional<quendral::TerminalSize> size_;
  bool deciding_ = true;
  std::string held_;
  std::size_t lines_ = 0;
  quendral::Pager pager_;
};

// The file of -o, replaced whole: written under a temporary name and put in
// place only once complete.
struct OutputFile {
  quendral::FileHandle file;
  quendral::Replacement replacement;
  bool started = false;
};

std::optional<std::string> start_output(const std::string& name, OutputFile& output) {
  output.started = true;
  quendral::Opened<quendral::FileHandle> existing = quendral::open_for_update(name);
  if (!existing && !existing.failure().no_such_file()) {
    return name + ": cannot write: " + describe(existing.failure());
  }
  std::optional<quendral::ReplacementStart> start =
      existing ? quendral::start_replacing(name, std::move(*existing))
               : quendral::start_creating(name);
  if (!start || !start->replacement.begin_writing()) {
    return name + ": cannot write: " + quendral::last_failure_reason();
  }
  output.file = std::move(start->file);
  output.replacement = std::move(start->replacement);
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  quendral::ViewOutput out;
  out.terminal = quendral::is_terminal(quendral::kStandardOutput);
  std::optional<quendral::TerminalSize> size;
  if (out.terminal) size = quendral::terminal_size(quendral::kStandardOutput);
  if (size) out.columns = size->columns;
  Screen screen(size);
  OutputFile output;
  std::optional<std::string> output_failure;
  out.write = [&](std::string_view bytes) -> std::optional<std::string> {
    if (!out.to_file) return screen.write(out, bytes);
    if (!output.started) output_failure = start_output(*out.to_file, output);
    if (output_failure) return output_failure;
    if (!quendral::write_all(output.file, bytes.data(), bytes.size())) {
      return *out.to_file + ": cannot write: " + quendral::last_failure_reason();
    }
    return std::nullopt;
  };
  std::string err;
  int status = quendral::run_view(arguments, out, err);
  if (out.to_file && status == quendral::kViewOk) {
    // An empty result still makes the file.
    if (!output.started) output_failure = start_output(*out.to_file, output);
    if (output_failure) {
      err += "quendral-view: " + *output_failure + "\n";
      status = quendral::kViewFailed;
    } else if (!output.replacement.commit(output.file)) {
      err += "quendral-view: " + *out.to_file +
             ": cannot write: " + quendral::last_failure_reason() + "\n";
      status = quendral::kViewFailed;
    }
  }
  if (std::optional<std::string> failure = screen.finish()) {
    err += "quendral-view: write error: " + *failure + "\n";
    status = quendral::kViewFailed;
  }
  std::fwrite(err.data(), 1, err.size(), stderr);
  std::fflush(stderr);
  return status;
}
