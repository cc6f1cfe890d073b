// SPDX-License-Identifier: Apache-2.0
// Billboard strings (identifiers 0x40 vendor, 0x41 product, 0x42 serial): the text as a USB
// string descriptor, checked piece by piece with CRC16, in a record of its own or, for a long
// product string, as a header record followed by a descriptor block.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generate/CommandEncoding.h"
#include "state/DataList.h"

namespace ktp {

// Longest texts that fit: vendor and serial strings their 32-byte record, a product string
// its descriptor, whose one-byte length holds at most 254 (2 + 2 x 125 + the terminating 0x0000;
// 126 characters would wrap it to 0 for the USB host).
inline constexpr size_t kMaxShortStringChars = 12;
inline constexpr size_t kMaxProductStringChars = 125;

// CRC-16/USB: polynomial 0x8005 reflected, initial 0xFFFF, result complemented; 0 for no
// bytes. "123456789" gives 0xB4C8.
uint16_t Crc16(std::span<const uint8_t> bytes);

// The line that names a piece of at most 8 descriptor bytes as abnormal (its CRC16 between
// 0xFC00 and 0xFDFF); empty for a piece that is not.
std::string AbnormalPieceLine(std::span<const uint8_t> piece);
// The descriptor in pieces of 8 bytes: the line of the first abnormal piece, empty for none.
std::string AbnormalDescriptorLine(std::span<const uint8_t> descriptor);

// Whether a piece is abnormal; an abnormal piece is logged.
bool CheckPiece(DataList& page, std::span<const uint8_t> piece);

// Checks the descriptor in pieces of 8 bytes; at the first abnormal piece logs it, sets Failed
// and returns true.
bool CheckStringCrc(DataList& page, std::span<const uint8_t> descriptor);

// The USB string descriptor of `text`: bLength (low 8 bits of 2c + 4), 0x03, each character
// as a 16-bit code unit low byte first, then a zero code unit.
std::vector<uint8_t> BuildStringDescriptor(std::string_view text);

// The text of a string descriptor (each code unit's low byte); nullopt when the bytes are
// not a string descriptor.
std::optional<std::string> DecodeStringDescriptor(std::span<const uint8_t> descriptor);

// The name a Billboard string is logged by, "0x40 BillBoard Vendor string" and the like.
std::string_view BillboardStringName(uint32_t identifier);

// The records of the Billboard string of command `index` (slot 2).
CommandEncoding EncodeBillboardString(const DataList& page, uint32_t identifier, int index);

}  // namespace ktp
