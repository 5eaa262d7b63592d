#include "platform/signals.h"

#include <cstdint>

#include "platform/windows/native.h"

namespace quendral {

namespace {

// How the process ends after Ctrl-C, Ctrl-Break or the console closing: the
// status Windows' own handler gives, STATUS_CONTROL_C_EXIT.
constexpr UINT kInterruptedStatus = 0xC000013AU;

// The one piece of process-wide state: what the console control handler
// removes, and the lock it shares with the tool. Windows runs the handler on
// a thread of its own, so holding the ending "signals" is holding the lock:
// the handler sees a registration whole or not at all, and once it has the
// lock the tool never gets it back. A critical section may be entered again
// by its owner, as EndingSignalsHeld nests.
struct Removal {
  CRITICAL_SECTION lock;
  std::wstring name;  // whole path; empty when only the truncate is done
  HANDLE truncate_first = INVALID_HANDLE_VALUE;
  FileIdentity identity;
  bool armed = false;

  Removal() { ::InitializeCriticalSection(&lock); }
};

Removal& removal() {
  static Removal state;
  return state;
}

BOOL WINAPI on_console_control(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      break;
    default:
      return FALSE;
  }
  Removal& state = removal();
  // Kept to the end: the tool must not go on to commit or register anew.
  ::EnterCriticalSection(&state.lock);
  if (state.armed) {
    // The name first: closing the console gives this handler a few seconds
    // at most, and cutting a large file to nothing may take longer. The
    // handle still reaches the file once its name is gone. Only the file
    // registered: another may have taken its name meanwhile.
    if (!state.name.empty() && windows::identity_at(state.name) == state.identity) {
      (void)::DeleteFileW(state.name.c_str());
    }
    if (state.truncate_first != INVALID_HANDLE_VALUE) {
      FILE_END_OF_FILE_INFO end = {};
      (void)::SetFileInformationByHandle(state.truncate_first, FileEndOfFileInfo, &end,
                                         sizeof end);
    }
  }
  ::ExitProcess(kInterruptedStatus);
}

}  // namespace

void take_over_ending_signals() {
  (void)removal();
  (void)::SetConsoleCtrlHandler(on_console_control, TRUE);
}

EndingSignalsHeld::EndingSignalsHeld() { ::EnterCriticalSection(&removal().lock); }

EndingSignalsHeld::~EndingSignalsHeld() { ::LeaveCriticalSection(&removal().lock); }

void remove_on_ending_signal(const FileHandle&, const std::string& name,
                             const FileIdentity& identity,
                             const FileHandle* truncate_first) {
  EndingSignalsHeld held;
  Removal& state = removal();
  state.name = windows::wide_name(name).value_or(std::wstring());
  state.truncate_first = truncate_first != nullptr ? windows::handle_of(*truncate_first)
                                                   : INVALID_HANDLE_VALUE;
  state.identity = identity;
  state.armed = true;
}

void forget_removal_on_ending_signal() {
  EndingSignalsHeld held;
  Removal& state = removal();
  state.armed = false;
  state.name.clear();
  state.truncate_first = INVALID_HANDLE_VALUE;
}

}  // namespace quendral
