// SPDX-License-Identifier: Apache-2.0
// The per-command record encoders of a generate run: power data objects, vendor defined
// objects and SVIDs gathered word by word over sibling commands, and the one-record settings
// (0x07, 0x08, 0x0D, 0x50, 0xFD). Billboard strings live in BillboardString.h.
#pragma once

#include <cstdint>
#include <string>

#include "generate/CommandEncoding.h"
#include "generate/WordLayouts.h"
#include "state/DataList.h"

namespace ktp {

// A record holds at most seven words: bytes 2 to 29, its checksum in byte 30.
inline constexpr int kMaxRecordWords = 7;

// The value slots of command `index` as texts.
SlotTexts SlotsOf(const DataList& page, int index);

// The name of the parameter behind `field`, as the parameter list shows it; the field's own
// name when the catalogue has no such row.
std::string ParameterName(const DataList& page, uint32_t identifier, uint32_t subIndex,
                          const WordField& field);

// What command `index` gives the customer data, from the project alone: the generator's one
// encoder of a command, which changes nothing and logs nothing.
CommandEncoding EncodeCommandAlone(const DataList& page, uint32_t identifier, uint32_t subIndex,
                                   int index);

// Places the encoding of one command in the run: a word or SVID into its group's record, a
// record of its own into the area. Logs a refused oversized record or a value its field
// cannot hold; a refusal or a full area sets Failed.
void EncodeCommand(DataList& page, uint32_t identifier, uint32_t subIndex, int index);

// Whether command `index` holds values: a command without (a group's parent) writes nothing.
bool HasValues(const DataList& page, int index);

// Why a group's record is refused when one word or SVID too many comes.
inline constexpr const char* kTooManyWords = "more than 7 words in one record";
inline constexpr const char* kTooManySvids = "more than 14 SVIDs in one record";

// A record refused for its size, e.g. "SVID (0x03): more than 14 SVIDs in one record, the record
// does not fit!\r\n".
std::string RecordDoesNotFit(const DataList& page, int index, uint32_t identifier,
                             const std::string& why);

// A value wider than its field: the command's name and identifier, the parameter, the value
// as stored and the field's range, e.g.
// "PDO1 (0x00): Supply Type 99 does not fit its field, range 0 to 3!\r\n".
inline constexpr const char* kFieldTooWideFormat =
    "%s (0x%02X): %s %s does not fit its field, range %s to %s!\r\n";
// Bytes of an I2C start-up write (0xFD) given as text that is not hexadecimal digits, e.g.
// "I2C Start-up Write (0xFD): Data 0Z is not hexadecimal digits, two per byte!\r\n".
inline constexpr const char* kNotHexDigitsFormat =
    "%s (0x%02X): %s %s is not hexadecimal digits, two per byte!\r\n";

// The word a power data object command (0x00, 0x01) or a vendor defined object command
// (0x02, 0x0B, 0x0C) adds to its record; 0 for the sub-indices without a layout.
uint32_t PdoWord(uint32_t identifier, uint32_t subIndex, const SlotTexts& slots);
uint32_t VdoWord(uint32_t identifier, uint32_t subIndex, const SlotTexts& slots);

}  // namespace ktp
