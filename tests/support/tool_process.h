// A built program as a process that the test steers: its standard input and
// output are pipes held by the test (or descriptors it hands over), standard
// error too when asked for, and every wait on it has a time limit, after
// which it is killed and the wait fails instead of hanging the test. The one
// way the tests start a program on POSIX: run_tool runs one through it.
//
// On Windows the tool's standard streams are pipes alone: the settings that
// need POSIX (umask, limits, users, descriptors, signals, standard error)
// are refused there, and send() and stop() have no Windows form.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace quendral::testing {

// How long one wait on the tool may take. Generous: a sanitized build on a
// busy machine is slow, and only a hang should ever reach it.
inline constexpr std::chrono::seconds kToolTimeLimit{120};

struct ProcessSetting {
  int umask = 022;
  // Bytes any file may grow to, so that writes past it fail; -1 for no limit.
  long file_size_limit = -1;
  // Given to the tool as standard input and output instead of pipes; -1 for
  // a pipe. The test keeps its own descriptors.
  int input = -1;
  int output = -1;
  // Given as standard error; -1 to keep the test's own.
  int error = -1;
  // Standard error as a pipe whose bytes the test reads (error()), instead
  // of the above.
  bool capture_error = false;
  // The arguments after the program's name.
  std::vector<std::string> arguments = {};
  // When the test runs as root: the user and group to run the tool as, so
  // that permissions hold for it; -1 to keep root.
  int user = -1;
  // The program run instead of the built tool, such as a ToolCopy's.
  const char* program = nullptr;
  // A signal the tool starts with ignored, as a shell leaves it; 0 for none.
  int ignored_signal = 0;
  // How long one wait may take.
  std::chrono::seconds time_limit = kToolTimeLimit;
};

// A copy of the built tool in a fresh folder that every user may search, so
// that a run as another user does not depend on where the build lies.
class ToolCopy {
 public:
  ToolCopy();
  ToolCopy(const ToolCopy&) = delete;
  ToolCopy& operator=(const ToolCopy&) = delete;
  ~ToolCopy();

  const char* program() const { return program_.c_str(); }
  // Whether `user` may run it: false where even the system's temporary
  // folder is closed to that user.
  bool runs_as(int user) const;

 private:
  std::string folder_;
  std::string program_;
};

class ToolProcess {
 public:
  ToolProcess(const std::string& folder, const ProcessSetting& setting = {});
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;
  // Kills and reaps a tool still running.
  ~ToolProcess();

#if !defined(_WIN32)
  pid_t pid() const { return pid_; }
#endif
  const std::string& output() const { return output_text_; }
  const std::string& error() const { return error_text_; }

  void write_input(std::string_view bytes);
  void close_input();
  // Reads standard output until it holds `text`; false when the output ends
  // or the time limit passes first.
  bool read_until(std::string_view text);
  void send(int signal);
  // Sends SIGSTOP and waits until the tool has stopped; false when it ended
  // instead.
  bool stop();
  // Feeds `input` and ends standard input, reads standard output (and a
  // captured standard error) to its end, and reaps the tool, killing it when
  // the time limit passes first. Input is fed as the tool takes it while its
  // output is read, so that neither waits on the other. Returns the wait
  // status, or -1 when killed.
  int finish(std::string_view input = {});

 private:
  bool wait_readable(std::chrono::steady_clock::time_point deadline);
  std::chrono::steady_clock::time_point deadline() const;
  void kill_and_reap();

  std::chrono::seconds time_limit_;
#if defined(_WIN32)
  void* process_ = nullptr;  // HANDLEs
  void* input_ = nullptr;    // the test's end, or nullptr
  void* output_ = nullptr;   // the test's end, or nullptr
#else
  pid_t pid_ = -1;
  int input_ = -1;   // the test's end, or -1
  int output_ = -1;  // the test's end, or -1
  int error_ = -1;   // the test's end, or -1
#endif
  std::string output_text_;
  std::string error_text_;
  bool reaped_ = false;
  int status_ = -1;
};

// A wait status as a shell reports it: the exit status, or 128 + N for a
// process ended by signal N.
int shell_status(int wait_status);

}  // namespace quendral::testing
