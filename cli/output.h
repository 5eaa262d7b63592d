// Where a program writes: bytes gather and go on to a sink, by default a
// standard stream through the platform's console writer. The first failed
// write is kept and nothing is written after it, so that a program tells it
// once, at the end.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace quendral {

// Standard output gathers this many bytes before handing them on, so that
// output of any length passes through a bounded buffer in few writes.
inline constexpr std::size_t kOutputGather = std::size_t{64} * 1024;

class Output {
 public:
  // Takes the bytes; a failure with the system's reason.
  using Sink = std::function<Status(std::string_view)>;

  // Keeps every byte in text(): what a test reads.
  explicit Output(bool terminal = false) : terminal_(terminal) {}
  // Hands the bytes to `sink` whenever more than `gather` have gathered
  // (at once for 0), and at flush().
  Output(Sink sink, std::size_t gather, bool terminal)
      : sink_(std::move(sink)), gather_(gather), terminal_(terminal) {}

  void put(std::string_view bytes);
  void put(char byte) { put(std::string_view(&byte, 1)); }
  // Hands on what has gathered. Returns the first failure, or success.
  const Status& flush();

  const Status& status() const { return status_; }
  // Shown on a terminal, where a byte can drive the screen.
  bool terminal() const { return terminal_; }
  // What has gathered and not been handed on; everything without a sink.
  const std::string& text() const { return text_; }

 private:
  Sink sink_;
  std::size_t gather_ = 0;
  bool terminal_ = false;
  std::string text_;
  Status status_;
};

// A standard stream (kStandardOutput, kStandardError): standard output
// gathers kOutputGather bytes, standard error writes each message at once.
Output standard_stream(int fd);

}  // namespace quendral
