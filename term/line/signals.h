// Signals while a program runs on the terminal. Whatever ends the process
// (SIGTERM or SIGHUP from outside, a timer or user signal, a fault) first
// gives the terminal back: the handler writes the prepared restore sequence
// (on a terminal without an alternate screen it draws the host's screen
// back) and puts back the saved terminal modes once it has drained, with
// async-signal-safe calls only, then dies of the signal, so that the parent
// still sees 128 + the signal's number.
//
// Job control as in every full-screen program: SIGTSTP (the terminal's
// suspend character too), SIGTTIN and SIGTTOU give the terminal back the
// same way (when the process is the terminal's foreground) and stop the
// process; SIGCONT, after them or after SIGSTOP, is told to the program
// (TakeResume, and a byte on the wake-up pipe), which takes the terminal
// again and draws its whole frame.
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
// True once after each SIGCONT.
bool TakeResume();
// The terminal's suspend character was read: the process group is stopped
// as the terminal would stop it (SIGTSTP).
void Suspend();
// The terminal has been given back for good: from now on job control
// signals are ignored, so that a suspend character typed as the program
// ends cannot stop a process that has nothing left to give back.
void EndJobControl();
// Whether the process is in the foreground of the terminal on `fd` (or `fd`
// has no foreground process group to ask about).
bool InForeground(int fd);

// The read end of a pipe that gets a byte on every SIGWINCH, so that a wait
// in poll() wakes for a resize without a race; non-blocking.
int WakeFd();
// Empties that pipe.
void DrainWake();

// What a handler must do to restore the terminal on `fd`: write `sequence`
// (copied: any length) and put back `modes`. Armed again with a new
// sequence, a handler sees the old one or the new one whole, never none.
void ArmRestore(int fd, const termios& modes, std::string_view sequence);
// Puts back `modes` on `fd` once the output has drained, such that a signal
// character typed meanwhile cannot flush what was written last
// (async-signal-safe).
void PutBackModes(int fd, const termios& modes);
void DisarmRestore();

}  // namespace term
