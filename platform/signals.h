// Signals that end the tool, and the one file each of them must take along:
// a help file being written is never left behind half made.
#pragma once

#include <string>

#include "platform/file.h"

namespace quendral {

// From here on every signal that ends a run (HUP, INT, QUIT, TERM, PIPE,
// ALRM, USR1, USR2, VTALRM, PROF, XCPU, IO) first removes the file registered
// below, if any, then ends the process by the same signal, so that a shell
// sees 128 + N as usual. A signal ignored when the process started stays
// ignored, whichever it is. SIGXFSZ is ignored: a write past the file size limit
// then fails like any other, and the failure is reported and cleaned up
// instead of killing the tool outright.
void take_over_ending_signals();

// While it lives the ending signals are blocked, so that a file comes into being or
// goes away together with its registration: a signal sees either both or
// neither. They are unblocked, and delivered in arrival order, when it goes.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;
  ~EndingSignalsHeld();

 private:
  // The ending signals that were held already, as bits: those stay held.
  unsigned held_before_ = 0;
};

// Registers the file an ending signal removes: `name` in `folder`, and only
// while that entry is still `identity`. With `truncate_first` open, that file is
// truncated first, for other links to it. One file at a time: a registration
// replaces the one before. The descriptors must stay open until forgotten; a
// name too long to keep is not registered, and only the truncate is done.
void remove_on_ending_signal(const FileHandle& folder, const std::string& name,
                             const FileIdentity& identity,
                             const FileHandle* truncate_first);
void forget_removal_on_ending_signal();

}  // namespace quendral
