// I/O ports of the PC that the programs drive.
#pragma once

#include <cstdint>

namespace pc::ports {

// The master interrupt controller: the end of an interrupt, and which
// interrupts it has in service (read after kPicReadInService).
inline constexpr uint16_t kPicCommand = 0x20;
inline constexpr uint8_t kPicEndOfInterrupt = 0x20;
inline constexpr uint8_t kPicReadInService = 0x0B;
inline constexpr uint8_t kPicReadRequests = 0x0A;  // what it answers after a reset
// The keyboard controller's data: the scan code of the key just pressed or let go.
inline constexpr uint16_t kKeyboardData = 0x60;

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
