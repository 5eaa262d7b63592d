#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/output.h"
#include "platform/console.h"
#include "platform/pager.h"
#include "viewer/reading.h"
#include "viewer/view.h"

namespace {

// Standard output for a person at a terminal: held until it is more than
// the screen shows, and then handed to the pager with all that follows; what
// fits on the screen is written as it is at the end. Elsewhere, and with
// --no-pager, written straight on.
class Screen {
 public:
  Screen(quendral::Output& stream, std::optional<quendral::TerminalSize> size,
         const quendral::ViewScreen& view)
      : stream_(stream), size_(size), view_(view) {}

  quendral::Status write(std::string_view bytes) {
    if (deciding_ && (!size_ || !view_.may_page)) deciding_ = false;
    if (!deciding_) return pass_on(bytes);
    held_ += bytes;
    for (char byte : bytes) lines_ += byte == '\n' ? 1 : 0;
    // A screen shows its rows less one, which the shell's prompt takes.
    if (lines_ < size_->rows) return {};
    deciding_ = false;
    std::optional<std::string> command = quendral::pager_command(
        std::getenv("QUENDRAL_PAGER"), std::getenv("PAGER"),
        quendral::program_on_path(std::string(quendral::kDefaultPagerProgram)));
    if (command) pager_ = quendral::Pager::start(*command);
    std::string held = std::move(held_);
    held_.clear();
    return pass_on(held);
  }

  // What is still held, then the pager's end.
  quendral::Status finish() {
    quendral::Status status = pass_on(held_);
    held_.clear();
    pager_.finish();
    return status;
  }

 private:
  quendral::Status pass_on(std::string_view bytes) {
    stream_.put(bytes);
    return stream_.flush();
  }

  quendral::Output& stream_;
  std::optional<quendral::TerminalSize> size_;
  const quendral::ViewScreen& view_;
  bool deciding_ = true;
  std::string held_;
  std::size_t lines_ = 0;
  quendral::Pager pager_;
};

}  // namespace

int main(int argc, char** argv) {
  quendral::Output stream = quendral::standard_stream(quendral::kStandardOutput);
  quendral::Output err = quendral::standard_stream(quendral::kStandardError);
  std::optional<quendral::TerminalSize> size;
  if (stream.terminal()) size = quendral::terminal_size(quendral::kStandardOutput);
  quendral::ViewScreen view;
  if (size) view.columns = size->columns;
  Screen screen(stream, size, view);
  quendral::Output out([&](std::string_view bytes) { return screen.write(bytes); },
                       quendral::kOutputGather, stream.terminal());
  int status =
      quendral::run_view(std::vector<std::string>(argv + 1, argv + argc), out, err, view);
  // Messages after the pager has ended, so that they stay on the screen.
  quendral::Status finished = screen.finish();
  if (!finished.ok() && status == 0) {
    err.put("quendral-view: write error: " + finished.reason() + "\n");
    status = 1;
  }
  err.flush();
  return status;
}
