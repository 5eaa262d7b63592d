/*
 * Output gathers bytes in text_ and hands them to the sink once more than gather_ are waiting, and
 * at flush. After the first failed sink call, that status stays and later bytes are dropped.
 */
#include "cli/output.h"

#include "platform/console.h"

namespace quendral {

void Output::put(std::string_view bytes) {
  if (!status_.ok()) return;
  text_ += bytes;
  if (sink_ && text_.size() > gather_) flush();
}

const Status& Output::flush() {
  if (sink_ && status_.ok() && !text_.empty()) {
    status_ = sink_(text_);
    text_.clear();
  }
  return status_;
}

Output standard_stream(int fd) {
  auto sink = [fd](std::string_view bytes) {
    return write_plain(fd, bytes) ? Status()
                                  : Status::last_system_error(Operation::write);
  };
  // Only standard output gathers; any other descriptor passes each put straight on.
  return Output(sink, fd == kStandardOutput ? kOutputGather : 0, is_terminal(fd));
}

}  // namespace quendral
