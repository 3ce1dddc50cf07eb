// Signals while a program runs on the terminal. Whatever ends the process
// (SIGTERM or SIGHUP from outside, a timer or user signal, a fault) first
// gives the terminal back: the handler writes the prepared restore sequence
// (on a terminal without an alternate screen it draws the host's screen
// back) and puts back the saved terminal modes once it has drained, with
// async-signal-safe calls only, then dies of the signal, so that the parent
// still sees 128 + the signal's number. In the background not a byte is
// written (the terminal is the shell's then): only line settings still the
// program's are put back. Nothing a handler does can stop the process.
//
// Job control as in every full-screen program: SIGTSTP (the terminal's
// suspend character too), SIGTTIN and SIGTTOU give the terminal back the
// same way and stop the process; SIGCONT, after them or after SIGSTOP, is
// told to the program (TakeResume, and a byte on the wake-up pipe), which
// takes the terminal again (TakeLineSettings: in the background that stops
// it again until fg) and draws its whole frame.
#pragma once

#include <termios.h>

#include <string_view>

namespace term {

// Handlers for every signal whose default action ends the process (the two
// real-time signals the C library keeps for itself among them), and for
// SIGWINCH; SIGPIPE and SIGXFSZ are ignored so that a printer pipe without a
// reader or a file over the size limit is an error, not a death.
void InstallSignalHandlers();
// The C library's two signals (32 and 33) given the ending handler again:
// its first thread start takes one of them for the library.
void TakeLibrarySignals();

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

// Puts `modes` in force on the terminal `fd` for the program. A process in
// the background is stopped first by the terminal's own SIGTTOU, as every
// full-screen program is, until a shell's fg continues it in the foreground:
// waiting there costs nothing. False when the terminal cannot be had (its
// process group is orphaned, the line is gone).
bool TakeLineSettings(int fd, const termios& modes);

// The read end of a pipe that gets a byte on every SIGWINCH, so that a wait
// in poll() wakes for a resize without a race; non-blocking.
int WakeFd();
// Empties that pipe.
void DrainWake();

// What a handler must do to restore the terminal on `fd`: write `sequence`
// (copied: any length) and put back `modes`, the line settings the program
// has in force being `in_force`. Armed again with a new sequence, a handler
// sees the old one or the new one whole, never none.
void ArmRestore(int fd, const termios& modes, const termios& in_force, std::string_view sequence);
// Gives the terminal back as the handlers do, once, and disarms
// (async-signal-safe): the armed sequence when the process is in the
// terminal's foreground, never a byte in the background; then the line
// settings, when those in force are still the program's.
void GiveBackArmed();
// Puts back `modes` on `fd` once the output has drained, such that a signal
// character typed meanwhile cannot flush what was written last
// (async-signal-safe).
void PutBackModes(int fd, const termios& modes);
void DisarmRestore();

// Files a start has made that are not yet the user's (a recording's screen
// before it goes in place, a keys file the start created): an ending
// signal removes the armed ones before the process dies, so that a death
// before the recording begins leaves nothing behind. One path a slot; a
// path too long for a slot is not armed.
inline constexpr int kRemovalSlots = 2;
void ArmRemoval(int slot, std::string_view path);
void DisarmRemoval(int slot);

}  // namespace term
