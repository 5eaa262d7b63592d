// The Windows form of run_tool: CreateProcessW with pipes, a thread that
// feeds standard input, one that drains standard error and one that ends a
// tool that overstays.
#include "tests/support/tool_runs.h"

#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "tests/support/windows/wide.h"

namespace quendral::testing {

namespace {

// One argument as the C runtime's command line parser takes it back: in
// quotes, with backslashes doubled only before a quote.
std::wstring quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

struct Handle {
  HANDLE value = INVALID_HANDLE_VALUE;
  ~Handle() { close(); }
  void close() {
    if (value != INVALID_HANDLE_VALUE && value != nullptr) ::CloseHandle(value);
    value = INVALID_HANDLE_VALUE;
  }
};

// Every byte until the writer closes its end.
void read_to_end(HANDLE pipe, std::string& text) {
  char buffer[4096];
  for (;;) {
    DWORD got = 0;
    if (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) == 0 || got == 0) break;
    text.append(buffer, got);
  }
}

}  // namespace

std::wstring command_line(const std::string& program,
                          const std::vector<std::string>& arguments) {
  std::wstring command = quoted(wide(program));
  for (const std::string& argument : arguments) command += L" " + quoted(wide(argument));
  return command;
}

const char* program_path(Program program) {
  return program == Program::quendral_view ? QUENDRAL_VIEW_BINARY : QUENDRAL_BINARY;
}

ToolRun run_tool(const std::string& folder, std::string_view input,
                 const ToolSetting& setting) {
  // No umask and no file size limit on Windows: a test that needs them has
  // no Windows form, and must say so rather than pass without them.
  if (setting.umask != ToolSetting{}.umask || setting.file_size_limit >= 0 ||
      !setting.output_file.empty()) {
    throw std::runtime_error(
        "run_tool: no umask, file size limit or output file on Windows");
  }
  SECURITY_ATTRIBUTES inherited = {sizeof inherited, nullptr, TRUE};
  Handle child_in, to_child, from_child, child_out, errors_from_child, child_err;
  if (::CreatePipe(&child_in.value, &to_child.value, &inherited, 0) == 0 ||
      ::CreatePipe(&from_child.value, &child_out.value, &inherited, 0) == 0 ||
      ::CreatePipe(&errors_from_child.value, &child_err.value, &inherited, 0) == 0) {
    throw std::runtime_error("CreatePipe");
  }
  ::SetHandleInformation(to_child.value, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(from_child.value, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errors_from_child.value, HANDLE_FLAG_INHERIT, 0);

  std::wstring command = command_line(program_path(setting.program), setting.arguments);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = child_in.value;
  startup.hStdOutput = child_out.value;
  startup.hStdError = child_err.value;
  PROCESS_INFORMATION process = {};
  if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       wide(folder).c_str(), &startup, &process) == 0) {
    throw std::runtime_error("CreateProcessW");
  }
  Handle process_handle{process.hProcess};
  Handle thread_handle{process.hThread};
  child_in.close();
  child_out.close();
  child_err.close();

  // Fed from a thread, so that a tool that stops reading early, or writes a
  // lot first, cannot deadlock the test.
  std::thread feeder([&to_child, input] {
    std::string_view left = input;
    while (!left.empty()) {
      DWORD put = 0;
      if (::WriteFile(to_child.value, left.data(), static_cast<DWORD>(left.size()), &put,
                      nullptr) == 0) {
        break;
      }
      left.remove_prefix(put);
    }
    to_child.close();
  });
  ToolRun run;
  std::thread watchdog([&run, &process_handle, &setting] {
    DWORD waited = ::WaitForSingleObject(
        process_handle.value, static_cast<DWORD>(setting.seconds_allowed * 1000));
    if (waited == WAIT_TIMEOUT) {
      run.timed_out = true;
      ::TerminateProcess(process_handle.value, 1);
    }
  });
  std::thread error_reader(
      [&errors_from_child, &run] { read_to_end(errors_from_child.value, run.error); });
  read_to_end(from_child.value, run.output);
  error_reader.join();
  watchdog.join();
  feeder.join();
  DWORD status = 0;
  if (::GetExitCodeProcess(process_handle.value, &status) != 0 && !run.timed_out) {
    run.status = static_cast<int>(status);
  }
  return run;
}

}  // namespace quendral::testing
