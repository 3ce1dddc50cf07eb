// The terminfo database through ncurses' libtinfo. Its header declares a
// `struct term`, which cannot share a file with this project's namespace of
// that name: these few calls are all the rest of term/ sees of it.
#pragma once

#include <string>

namespace tinfo {

// Makes the entry of `type` ($TERM when null) the current one; false when the
// database has none.
bool Select(const char* type);
// Lets the current entry go.
void Release();
// The current entry's capabilities: a string (null when absent or
// cancelled), a flag, a number (negative when absent).
const char* String(const char* name);
bool Flag(const char* name);
int Number(const char* name);
// A parameterised string filled in with up to nine numbers (terminfo's
// %-language); the text lives until the next call.
const char* Format(const char* cap, const int (&params)[9]);
// The same with one text (%p1%s).
const char* FormatText(const char* cap, const char* text);
// Why the library cannot be had where it is loaded by name; empty when it can.
std::string Unavailable();

}  // namespace tinfo
