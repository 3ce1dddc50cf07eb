// Signals while a program runs on the terminal. Whatever ends the process
// (SIGTERM or SIGHUP from outside, a timer or user signal, a fault) first
// gives the terminal back: the handler writes the prepared reset sequence and
// the saved terminal modes, both async-signal-safe, then dies of the signal,
// so that the parent still sees 128 + the signal's number.
#pragma once

#include <termios.h>

#include <span>
#include <string_view>

namespace term {

// Handlers for every signal whose default action ends the process, and for
// SIGWINCH; SIGPIPE and SIGXFSZ are ignored so that a printer pipe without a
// reader or a file over the size limit is an error, not a death.
void InstallSignalHandlers();

// The signals those handlers cover: all that end a process by default except
// SIGKILL (which cannot be caught), SIGPIPE and SIGXFSZ (ignored) and the two
// real-time signals the C library keeps for its threads.
std::span<const int> EndingSignals();

// True once after each SIGWINCH.
bool TakeResize();

// The read end of a pipe that gets a byte on every SIGWINCH, so that a wait
// in poll() wakes for a resize without a race; non-blocking.
int WakeFd();
// Empties that pipe.
void DrainWake();

// What a handler must do to restore the terminal on `fd`: write `sequence`
// (at most 255 bytes are kept) and put back `modes`.
void ArmRestore(int fd, const termios& modes, std::string_view sequence);
void DisarmRestore();

}  // namespace term
