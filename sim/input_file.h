// Files a headless run is given (a key script, a screen, an executable):
// read whole, but never past a limit, and with a message for every way the
// read can fail, so that a directory, a device that never ends or a huge
// file is refused before it costs time or memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sim {

// Appends the bytes of the file at `path` to `contents`. False, with
// `contents` as it was and `error` saying why, when the file cannot be read
// ("PATH is a directory", "cannot read PATH: REASON") or would take
// `contents` past `limit` bytes in all ("PATH: more than the LIMIT bytes
// WHAT may have"). A regular file's size is checked before it is read;
// anything else (a pipe, a device) is read no further than one byte past
// the limit. PATH is shown as messages::Name shows it.
bool AppendFile(const std::string& path, size_t limit, std::string_view what, std::string& contents,
                std::string& error);

// The same for a file that another file names by its bare `name` (the
// screen a recording names): only a regular file in the folder where
// `beside` really is (its symbolic links followed), never reached through a
// symbolic link of its own, never a device, a FIFO or a descriptor's entry
// (/dev/fd/N, which has no folder). Opening it never blocks.
bool AppendFileBeside(const std::string& beside, const std::string& name, size_t limit,
                      std::string_view what, std::string& contents, std::string& error);

}  // namespace sim
