// The soak: random input through the calculator, session after session,
// until the wanted number of events has been taken by the program, with
// every promise of calc_session.h checked on every screen of every session.
//   calc_soak [EVENTS [SEED]]     default 1,000,000 events, seed 1
// Prints its figures; on a broken promise it prints the session's seed and
// the fault and ends with 1.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "testing/calc_session.h"

namespace {

constexpr uint8_t kCtrlBreakOp = 0xEC;
constexpr uint8_t kEscOp = 0xFF;

// Random operation bytes for DecodeEvents. Esc and Ctrl-Break end a session,
// so they come rarely and sessions run long.
std::vector<uint8_t> SessionBytes(std::mt19937_64& random, size_t count) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(random());
    if ((b == kCtrlBreakOp || b == kEscOp) && random() % 64 != 0)
      b = static_cast<uint8_t>(b & 0x3F);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t wanted = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
  std::mt19937_64 random(seed);
  uint64_t events = 0;
  uint64_t sessions = 0;
  uint64_t screens = 0;
  uint64_t breaks = 0;
  const auto started = std::chrono::steady_clock::now();
  while (events < wanted) {
    const uint64_t session_seed = random();
    std::mt19937_64 session_random(session_seed);
    const uint64_t host_bits = session_random();
    const testlib::CalcHost host =
        testlib::HostFrom(static_cast<uint8_t>(host_bits), static_cast<uint8_t>(host_bits >> 8),
                          static_cast<uint16_t>(host_bits >> 16));
    const size_t length = 1 + session_random() % 4000;
    const testlib::CalcSessionResult out =
        testlib::RunCalcSession(testlib::DecodeEvents(SessionBytes(session_random, length)), host);
    ++sessions;
    events += out.events_released;
    screens += static_cast<uint64_t>(out.screens_checked);
    if (out.result.exit_code == 255) ++breaks;
    if (!out.fault.empty()) {
      std::printf("calc_soak: session %llu (seed %llu): %s\n",
                  static_cast<unsigned long long>(sessions),
                  static_cast<unsigned long long>(session_seed), out.fault.c_str());
      return 1;
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::printf(
      "calc_soak: %llu events taken in %llu sessions (%llu ended by Ctrl-Break), %llu screens "
      "checked, %.1f s\n",
      static_cast<unsigned long long>(events), static_cast<unsigned long long>(sessions),
      static_cast<unsigned long long>(breaks), static_cast<unsigned long long>(screens), seconds);
  return 0;
}
