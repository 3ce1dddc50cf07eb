/*
 * Gathers the terminal's bytes and turns them into key and mouse events. The waits poll the
 * wake-up pipe and the terminal together; whatever the terminal holds goes through one read
 * routine, which acts on the quit and suspend characters and feeds the rest to the decoder. Next()
 * then takes events out of the decoder without reading. Once the input has ended, the terminal is
 * no longer polled or read.
 */
#include "term/input/tty_line.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <span>
#include <vector>

#include "term/line/signals.h"

namespace term {

uint8_t QuitCharOf(const termios& modes) {
  const cc_t quit = modes.c_cc[VQUIT];
  return quit == _POSIX_VDISABLE || quit == 0 ? kDefaultQuitChar : static_cast<uint8_t>(quit);
}

uint8_t SuspendCharOf(const termios& modes) {
  const cc_t suspend = modes.c_cc[VSUSP];
  return suspend == _POSIX_VDISABLE ? 0 : static_cast<uint8_t>(suspend);
}

std::string KeyName(uint8_t ch) {
  // 1Ch + 40h is 5Ch, so the quit default reads "Ctrl-\".
  if (ch < 0x20) return std::string("Ctrl-") + static_cast<char>(ch + 0x40);
  if (ch == 0x7F) return "Ctrl-?";
  return std::string(1, static_cast<char>(ch));
}

TtyLine::TtyLine(const Options& options) : options_(options), decoder_(NewDecoder()) {}

KeyDecoder TtyLine::NewDecoder() const {
  return options_.high_bytes ? KeyDecoder(*options_.high_bytes) : KeyDecoder(options_.utf8);
}

uint64_t TtyLine::NowUs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

void TtyLine::ReadAvailable() {
  std::array<uint8_t, 4096> buffer{};
  const ssize_t n = read(options_.fd, buffer.data(), buffer.size());
  if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) {
    ended_ = true;
    return;
  }
  // Interrupted or nothing there after all: the input has not ended, and a later poll tries again.
  if (n < 0) return;
  ++reads_;
  const std::span<const uint8_t> bytes(buffer.data(), static_cast<size_t>(n));
  // The quit key acts however many keys wait before it: nothing is fed on.
  if (std::find(bytes.begin(), bytes.end(), options_.quit_char) != bytes.end()) {
    throw QuitKeyPressed{};
  }
  // The suspend character is no key of the PC's: the process stops where
  // it is read, once for all it finds there (a continued process forgets
  // the stops asked for meanwhile), and the keys typed before and after it
  // stay in order.
  const uint8_t suspend = options_.suspend_char;
  const auto first = suspend != 0 ? std::find(bytes.begin(), bytes.end(), suspend) : bytes.end();
  decoder_.Feed(std::span<const uint8_t>(bytes.begin(), first), NowUs());
  if (first == bytes.end()) return;
  Suspend();
  // The bytes after the stop get a fresh time: with the one from before it, an escape sequence cut
  // off at the end could already be past its deadline and be decided too early.
  std::vector<uint8_t> rest(first + 1, bytes.end());
  std::erase(rest, suspend);
  decoder_.Feed(rest, NowUs());
}

void TtyLine::Wait(std::optional<uint64_t> timeout_us) {
  WaitWith(-1, 0, timeout_us);
}

bool TtyLine::WaitWith(int fd, short events, std::optional<uint64_t> timeout_us) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  if (WakeFd() >= 0) fds[count++] = pollfd{WakeFd(), POLLIN, 0};
  // An absent descriptor leaves its index equal to the next one (`tty` == `other`, `other` ==
  // `count`), which the tests after the poll rely on.
  const nfds_t tty = count;
  if (!ended_) fds[count++] = pollfd{options_.fd, POLLIN, 0};
  const nfds_t other = count;
  if (fd >= 0) fds[count++] = pollfd{fd, events, 0};
  int timeout_ms = -1;
  if (timeout_us) {
    // Rounded up, 1 us to 1 ms: rounded down it would be 0, and SleepUntil would spin through its
    // last fraction of a millisecond.
    timeout_ms = static_cast<int>(std::min<uint64_t>((*timeout_us + 999) / 1000, INT_MAX));
  }
  if (count == 0) {
    if (timeout_ms > 0) usleep(static_cast<useconds_t>(std::min(timeout_ms, 1000)) * 1000);
    return false;
  }
  if (poll(fds.data(), count, timeout_ms) <= 0) return false;  // the time is up, or a signal came
  if (tty > 0 && (fds[0].revents & POLLIN) != 0) DrainWake();
  // Any event counts, not just POLLIN: a hang-up has to reach read() to set `ended_`.
  if (tty < other && fds[tty].revents != 0) ReadAvailable();
  return other < count && fds[other].revents != 0;
}

bool TtyLine::ReadNow() {
  if (ended_ || !Readable()) return false;
  ReadAvailable();
  return true;
}

bool TtyLine::Readable() const {
  if (ended_) return false;
  pollfd p{options_.fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0 && p.revents != 0;
}

void TtyLine::SleepUntil(uint64_t until_us) {
  // Wait returns early for a key, a signal or a wake-up, so the time left is worked out anew each
  // round.
  for (uint64_t now = NowUs(); now < until_us; now = NowUs()) Wait(until_us - now);
}

std::optional<TermEvent> TtyLine::Next() {
  return decoder_.Next(NowUs());
}

void TtyLine::Discard() {
  decoder_ = NewDecoder();
  if (ended_) return;
  for (;;) {
    pollfd p{options_.fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || ended_) break;
    ReadAvailable();
    // Bytes pass through the usual read, so that the quit key still throws, and are then dropped
    // with the decoder that took them.
    decoder_ = NewDecoder();
  }
}

}  // namespace term
