#include "platform/signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace quendral {

namespace {

// Every signal whose default action ends the process and that a user or the
// system sends to stop a run: a file left behind by any of them would be as
// lost. SIGXFSZ is not among them (see take_over_ending_signals).
constexpr int kEndingSignals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGPIPE, SIGALRM,
                                  SIGUSR1, SIGUSR2, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO};

// The one piece of process-wide state: what the handler removes. A handler
// can reach nothing else. It is written only while the ending signals are
// held, so the handler never sees it half written, and read only by the
// handler, which calls nothing but async-signal-safe functions on it.
struct Removal {
  int folder = -1;
  // In place: the file's own descriptor, truncated before the name goes.
  int truncate_first = -1;
  dev_t device = 0;
  ino_t inode = 0;
  // Relative to `folder`, NUL-terminated; empty when there is no name to
  // remove. Any name the system took to open a file fits.
  char name[PATH_MAX] = {};
  bool armed = false;
};

Removal removal;

sigset_t ending_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : kEndingSignals) sigaddset(&set, signal);
  return set;
}

extern "C" void on_ending_signal(int signal) {
  std::atomic_signal_fence(std::memory_order_acquire);
  if (removal.armed) {
    // Nothing can be done here if it fails: the name goes all the same.
    if (removal.truncate_first >= 0 && ::ftruncate(removal.truncate_first, 0) != 0) {
    }
    struct stat st;
    // Only the file registered: another may have taken its name meanwhile.
    if (removal.name[0] != '\0' &&
        ::fstatat(removal.folder, removal.name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_dev == removal.device && st.st_ino == removal.inode) {
      (void)::unlinkat(removal.folder, removal.name, 0);
    }
  }
  // SA_RESETHAND has put back the default action, and the signal waits while
  // its handler runs: raised again and let through, it ends the process.
  (void)::raise(signal);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal);
  (void)::sigprocmask(SIG_UNBLOCK, &own, nullptr);
}

}  // namespace

void take_over_ending_signals() {
  for (int signal : kEndingSignals) {
    struct sigaction before = {};
    // A signal ignored at the start is someone's wish: nohup's SIGHUP, a
    // shell's SIGINT and SIGQUIT for a background job, a parent's SIGPIPE.
    if (::sigaction(signal, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) {
      continue;
    }
    struct sigaction action = {};
    action.sa_handler = on_ending_signal;
    // Every ending signal waits while one is handled: the first one decides.
    action.sa_mask = ending_signal_set();
    action.sa_flags = SA_RESETHAND;
    (void)::sigaction(signal, &action, nullptr);
  }
  (void)::signal(SIGXFSZ, SIG_IGN);
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t ending = ending_signal_set();
  sigset_t before;
  if (::sigprocmask(SIG_BLOCK, &ending, &before) != 0) return;
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if (sigismember(&before, kEndingSignals[i]) == 1) held_before_ |= 1U << i;
  }
}

EndingSignalsHeld::~EndingSignalsHeld() {
  std::atomic_signal_fence(std::memory_order_release);
  sigset_t release;
  sigemptyset(&release);
  for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
    if ((held_before_ & (1U << i)) == 0) sigaddset(&release, kEndingSignals[i]);
  }
  (void)::sigprocmask(SIG_UNBLOCK, &release, nullptr);
}

void remove_on_ending_signal(const FileHandle& folder, const std::string& name,
                             const FileIdentity& identity,
                             const FileHandle* truncate_first) {
  EndingSignalsHeld held;
  removal.folder = folder.native();
  removal.truncate_first = truncate_first != nullptr ? truncate_first->native() : -1;
  removal.device = identity.device;
  removal.inode = identity.inode;
  bool fits = name.size() < sizeof removal.name && name.find('\0') == std::string::npos;
  std::size_t kept = fits ? name.size() : 0;
  std::memcpy(removal.name, name.data(), kept);
  removal.name[kept] = '\0';
  removal.armed = true;
}

void forget_removal_on_ending_signal() {
  EndingSignalsHeld held;
  removal.armed = false;
  removal.folder = -1;
  removal.truncate_first = -1;
}

}  // namespace quendral
