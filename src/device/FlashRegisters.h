// Registers of the chip's flash controller and OCM, as the primitives drive them and the chip
// simulator answers them.
#pragma once

#include <cstdint>

namespace ktp {

inline constexpr uint8_t kRegAddressHigh = 0x03;  // bit 7: flash address bit 16
inline constexpr uint8_t kRegDone = 0x05;         // bit 7: the last controller command is done
inline constexpr uint8_t kRegAddress15_8 = 0x0C;
inline constexpr uint8_t kRegAddress7_0 = 0x0D;
inline constexpr uint8_t kRegWriteBuffer = 0x0E;  // 32-byte page write buffer
inline constexpr uint8_t kRegLengthHigh = 0x2E;   // transfer length minus one
inline constexpr uint8_t kRegLengthLow = 0x2F;
inline constexpr uint8_t kRegCommand = 0x30;           // command bits
inline constexpr uint8_t kRegStatusValue = 0x31;       // status value written by command bit 2
inline constexpr uint8_t kRegInstruction = 0x33;       // instruction sent by command bit 6
inline constexpr uint8_t kRegEraseInstruction = 0x34;  // instruction of command bit 5
inline constexpr uint8_t kRegFlashStatus = 0x35;       // copy of the flash status; bit 0 busy
inline constexpr uint8_t kRegReadBuffer = 0x3C;        // 32-byte page read buffer
inline constexpr uint8_t kRegStatusFetch = 0x5C;       // bit 7: fetch the flash status
inline constexpr uint8_t kRegOcm = 0x6E;               // bit 6: OCM power-up
inline constexpr uint8_t kRegFlashAccess = 0x88;       // bit 7: set before flash access
inline constexpr uint8_t kRegVersionHigh = 0xB4;       // OCM firmware version
inline constexpr uint8_t kRegVersionLow = 0xB5;

}  // namespace ktp
