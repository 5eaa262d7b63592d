// The Windows form of the steered tool: CreateProcessW with its standard
// input and output pipes held by the test, standard error the test's own.
// Every wait polls the pipe, so that the time limit holds.
#include "tests/support/tool_process.h"

#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "tests/support/windows/wide.h"

namespace quendral::testing {

namespace {

constexpr DWORD kPollSlice = 20;  // milliseconds between looks at the pipe

HANDLE handle(void* value) { return static_cast<HANDLE>(value); }

// Nulls the slot, so the destructor can call close after close_input without closing a handle
// twice.
void close(void*& value) {
  if (value != nullptr) ::CloseHandle(handle(value));
  value = nullptr;
}

}  // namespace

ToolProcess::ToolProcess(const std::string& folder, const ProcessSetting& setting)
    : time_limit_(setting.time_limit) {
  // Compared against a default ProcessSetting, so only the program, the arguments and the time
  // limit may differ; anything else throws instead of being silently ignored.
  const ProcessSetting plain;
  if (setting.umask != plain.umask || setting.file_size_limit != plain.file_size_limit ||
      setting.input != plain.input || setting.output != plain.output ||
      setting.error != plain.error || setting.capture_error ||
      setting.user != plain.user || setting.ignored_signal != plain.ignored_signal) {
    throw std::runtime_error("ToolProcess: only pipes on Windows");
  }
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  HANDLE child_in = nullptr, to_child = nullptr, from_child = nullptr,
         child_out = nullptr;
  if (::CreatePipe(&child_in, &to_child, &inherited, 0) == 0 ||
      ::CreatePipe(&from_child, &child_out, &inherited, 0) == 0) {
    throw std::runtime_error("CreatePipe");
  }
  ::SetHandleInformation(to_child, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(from_child, HANDLE_FLAG_INHERIT, 0);
  // The test keeps only its own ends of the two pipes.
  input_ = to_child;
  output_ = from_child;
  // With no program given, the main tool is run.
  std::wstring command = command_line(
      setting.program != nullptr ? setting.program : QUENDRAL_BINARY, setting.arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in;
  startup.hStdOutput = child_out;
  // Standard error is not piped, so the tool writes straight to the test's own.
  startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process = {};
  // The child's ends are closed after this call whether or not it succeeds; otherwise the output
  // pipe would never report an end once the tool exits.
  BOOL made = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0,
                               nullptr, wide(folder).c_str(), &startup, &process);
  ::CloseHandle(child_in);
  ::CloseHandle(child_out);
  if (made == 0) {
    close(input_);
    close(output_);
    throw std::runtime_error("CreateProcessW");
  }
  ::CloseHandle(process.hThread);
  // Only the process handle is kept; finish and kill_and_reap wait on it.
  process_ = process.hProcess;
}

ToolProcess::~ToolProcess() {
  // Input is closed first so the tool sees end of input, and a tool that was never waited for is
  // killed before the handles go.
  close_input();
  if (!reaped_) kill_and_reap();
  close(output_);
  close(process_);
}

void ToolProcess::write_input(std::string_view bytes) {
  // Loops over partial writes; a failed or empty write stops it, and nothing is written once the
  // input has been closed.
  while (input_ != nullptr && !bytes.empty()) {
    DWORD put = 0;
    if (::WriteFile(handle(input_), bytes.data(), static_cast<DWORD>(bytes.size()), &put,
                    nullptr) == 0 ||
        put == 0) {
      break;
    }
    bytes.remove_prefix(put);
  }
}

void ToolProcess::close_input() { close(input_); }

// True once bytes wait in the pipe, or it has ended (the read then says so).
bool ToolProcess::wait_readable(std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    DWORD waiting = 0;
    if (::PeekNamedPipe(handle(output_), nullptr, 0, nullptr, &waiting, nullptr) == 0 ||
        waiting > 0) {
      return true;
    }
    // Checked after the peek, so bytes that arrive just at the deadline are still read; otherwise
    // it sleeps 20 ms and looks again.
    if (std::chrono::steady_clock::now() > deadline) return false;
    ::Sleep(kPollSlice);
  }
}

std::chrono::steady_clock::time_point ToolProcess::deadline() const {
  // Counted from each call, so read_until and finish each get the full limit of their own.
  return std::chrono::steady_clock::now() + time_limit_;
}

bool ToolProcess::read_until(std::string_view text) {
  auto deadline = this->deadline();
  char buffer[4096];
  // output_text_ keeps every byte across calls, so text already read earlier, such as a prompt,
  // counts at once without another read.
  while (output_text_.find(text) == std::string::npos) {
    if (output_ == nullptr || !wait_readable(deadline)) return false;
    DWORD got = 0;
    if (::ReadFile(handle(output_), buffer, sizeof buffer, &got, nullptr) == 0 ||
        got == 0) {
      // On a timeout or an end of output this returns false but, unlike finish, leaves the tool
      // running.
      return false;
    }
    output_text_.append(buffer, got);
  }
  return true;
}

int ToolProcess::finish(std::string_view input) {
  // Written whole before the output is read: the tests that steer the tool
  // give it a few answers, which a pipe holds.
  write_input(input);
  close_input();
  auto deadline = this->deadline();
  char buffer[4096];
  while (output_ != nullptr) {
    if (!wait_readable(deadline)) {
      kill_and_reap();
      return -1;
    }
    DWORD got = 0;
    if (::ReadFile(handle(output_), buffer, sizeof buffer, &got, nullptr) == 0 ||
        got == 0) {
      // A broken pipe after the tool exits makes ReadFile fail, which ends the loop.
      break;
    }
    output_text_.append(buffer, got);
  }
  // The same deadline holds for the wait; once it has passed, left is negative and is clamped to
  // 0, so the wait only checks; for example, -5 ms becomes 0.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  DWORD waited = ::WaitForSingleObject(
      handle(process_), static_cast<DWORD>(std::max<long long>(0, left.count())));
  DWORD status = 0;
  // A wait that times out or an exit code that cannot be read counts as overstaying.
  if (waited != WAIT_OBJECT_0 || ::GetExitCodeProcess(handle(process_), &status) == 0) {
    kill_and_reap();
    return -1;
  }
  // Marked reaped so the destructor does not kill a process that has already ended.
  reaped_ = true;
  status_ = static_cast<int>(status);
  return status_;
}

void ToolProcess::kill_and_reap() {
  ::TerminateProcess(handle(process_), 1);
  ::WaitForSingleObject(handle(process_), INFINITE);
  reaped_ = true;
  status_ = -1;
}

// An exit status is the status: no signals end a Windows process.
int shell_status(int wait_status) { return wait_status; }

}  // namespace quendral::testing
