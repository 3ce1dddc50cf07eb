// The terminal's input side. Every wait of the front end is a poll() here, on
// the terminal and on the resize pipe, so that the process sleeps until a
// key, a resize or the moment it asked for; nothing waits in a loop. Bytes
// read go to the key decoder, stamped with the host's steady time, except
// the quit key, which ends the run at once from wherever it is read, and
// the suspend character, which stops the process as it would in cooked mode.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>

#include "term/input/keys.h"

namespace term {

// Thrown out of any wait when the quit key arrives: the run ends from
// outside the PC, whatever the program is doing.
struct QuitKeyPressed {};

// The quit character of a terminal that names none: Ctrl-\.
inline constexpr uint8_t kDefaultQuitChar = 0x1C;

// The terminal's quit character (VQUIT, Ctrl-\ unless the user chose
// another); Ctrl-\ when the terminal has none.
uint8_t QuitCharOf(const termios& modes);
// The terminal's suspend character (VSUSP, Ctrl-Z unless the user chose
// another); 0 when the terminal has none.
inline constexpr uint8_t kDefaultSuspendChar = 0x1A;
uint8_t SuspendCharOf(const termios& modes);
// How a person types `ch`: "Ctrl-\" for 1Ch, "Ctrl-?" for DEL.
std::string KeyName(uint8_t ch);

class TtyLine {
 public:
  struct Options {
    int fd = 0;
    uint8_t quit_char = kDefaultQuitChar;
    uint8_t suspend_char = 0;  // 0: none
    bool utf8 = true;
    // A single-byte locale: its characters 80h..FFh in code page 437.
    std::optional<HighByteMap> high_bytes;
  };
  explicit TtyLine(const Options& options);

  // Waits until bytes or a resize arrive, or `timeout_us` passes (no value:
  // no bound), and reads what came. Throws QuitKeyPressed.
  void Wait(std::optional<uint64_t> timeout_us);
  // Sleeps until the steady time `until_us`, reading (and keeping) what is
  // typed meanwhile.
  void SleepUntil(uint64_t until_us);
  // As Wait, but also for `fd` to be ready for `events` (poll's): true when
  // it is. Throws QuitKeyPressed.
  bool WaitWith(int fd, short events, std::optional<uint64_t> timeout_us);
  // Reads what the terminal holds now, without waiting; true when it held
  // anything. Throws QuitKeyPressed.
  bool ReadNow();
  // Whether the terminal holds bytes not read yet.
  bool Readable() const;
  // The next event the bytes read so far decide now.
  std::optional<TermEvent> Next();
  // When an incomplete sequence among them will be decided.
  std::optional<uint64_t> DeadlineUs() const { return decoder_.DeadlineUs(); }
  bool pending() const { return !decoder_.empty(); }
  // Forgets every byte read so far and every byte the terminal holds (the
  // quit key among them still acts).
  void Discard();
  // The terminal hung up or its input ended.
  bool ended() const { return ended_; }
  uint8_t quit_char() const { return options_.quit_char; }
  // How many reads of the terminal returned bytes.
  uint64_t reads() const { return reads_; }

  // The host's steady time, in microseconds.
  static uint64_t NowUs();

 private:
  KeyDecoder NewDecoder() const;
  void ReadAvailable();

  Options options_;
  KeyDecoder decoder_;
  bool ended_ = false;
  uint64_t reads_ = 0;
};

}  // namespace term
