// I/O ports of the PC that the programs drive.
#pragma once

#include <cstdint>

namespace pc::ports {

inline constexpr uint16_t kTimerChannel0 = 0x40;
inline constexpr uint16_t kTimerChannel2 = 0x42;
inline constexpr uint16_t kTimerControl = 0x43;
inline constexpr uint16_t kSpeakerGate = 0x61;  // bit 0 timer 2 gate, bit 1 speaker data
inline constexpr uint16_t kColourStatus =
    0x3DA;  // bit 0 display enable off, bit 3 vertical retrace
inline constexpr uint16_t kMonoStatus = 0x3BA;

inline constexpr uint8_t kSpeakerBits = 0x03;
// Channel 2, low byte then high byte, square wave, binary.
inline constexpr uint8_t kChannel2SquareWave = 0xB6;
inline constexpr uint8_t kLatchChannel0 = 0x00;

// The timer's input clock in Hz, which the divisor of a tone divides.
inline constexpr uint32_t kTimerHz = 1193181;

}  // namespace pc::ports
