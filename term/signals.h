// Signals while a program runs on the terminal. Whatever ends the process
// (SIGINT, SIGTERM, SIGHUP from outside, or a fatal signal) first gives the
// terminal back: the handler writes the prepared reset sequence and the
// saved terminal modes, both async-signal-safe, then dies of the signal.
#pragma once

#include <termios.h>

#include <string_view>

namespace term {

// Handlers for the ending and fatal signals and SIGWINCH; SIGPIPE and
// SIGXFSZ are ignored so that a printer pipe without a reader or a file
// over the size limit is an error, not a death.
void InstallSignalHandlers();

// True once after each SIGWINCH.
bool TakeResize();

// What a handler must do to restore the terminal on `fd`: write `sequence`
// (at most 255 bytes are kept) and put back `modes`.
void ArmRestore(int fd, const termios& modes, std::string_view sequence);
void DisarmRestore();

}  // namespace term
