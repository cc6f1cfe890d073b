// SPDX-License-Identifier: Apache-2.0
// The inverse of the generator: the customer records of both areas taken apart again into
// power data objects, vendor defined objects, SVIDs, Billboard strings and setting fields,
// with every record checksum and each area's CRC32 checked.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generate/HexImage.h"
#include "generate/WordLayouts.h"

namespace ktp {

struct DecodedField {
    std::string name;
    std::string value;  // the text the report prints
    // The field as data: its number in `unit` ("mV", "mA", "mW"; empty for a plain number) and
    // the bits the word holds for it. Both are empty for fields that are bytes or text.
    std::optional<uint64_t> number = std::nullopt;
    std::string unit = {};
    std::optional<uint32_t> raw = std::nullopt;
    // A field of a word: its name without the bit range, and its lowest and highest bit.
    std::string plainName = {};
    int lowBit = -1;
    int highBit = -1;
    int slot = -1;  // the ValueTable slot the field comes from, -1 for none
};

// One object of a record: a PDO, a VDO, an SVID list, a string, a setting word.
struct DecodedObject {
    std::string title;
    std::vector<DecodedField> fields;
    std::optional<uint32_t> word = std::nullopt;  // a PDO's, VDO's or setting's 32-bit word
    std::string layout = {};  // what the object is, for scripts: "fixed-supply-pdo", "svids", ...
    int subIndex = -1;        // the sub-index of the command a word comes from, -1 for none
};

struct DecodedRecord {
    uint16_t hexAddress = 0;
    uint8_t length = 0;
    uint8_t identifier = 0;
    bool lengthValid = true;  // 1 to 30
    uint8_t storedChecksum = 0;
    uint8_t expectedChecksum = 0;
    bool checksumOk() const { return storedChecksum == expectedChecksum; }
    std::string kind;
    std::vector<DecodedObject> objects;
    std::vector<uint8_t> raw;  // the record's 32 bytes (a long string: with its block)
};

struct DecodedArea {
    int area = 0;
    bool present = false;
    uint32_t computedCrc = 0;
    uint32_t storedCrc = 0;
    bool crcOk() const { return computedCrc == storedCrc; }
    std::vector<DecodedRecord> records;
};

// A value in mV, mA or mW as V, A or W in hundredths, cut: 5049 mV gives "5.04 V".
std::string Physical(uint32_t milli, const char* unit);

// The fields of a word by its layout, physical values in V, A and W.
DecodedObject DecodeLayoutWord(const WordLayout& layout, uint32_t word, const std::string& title);
// A power data object of record identifier 0x00 (source) or 0x01 (sink), its layout chosen by
// the supply type bits.
DecodedObject DecodePdo(uint8_t identifier, uint32_t word, int number);
// The SVIDs of an SVID record's words: upper half first; the empty lower half of the last
// word is padding.
std::vector<uint16_t> DecodeSvids(std::span<const uint32_t> words);

// The 32-bit words of a record's payload (bytes 2 on, little-endian), as far as its length
// byte says they go.
std::vector<uint32_t> RecordWords(std::span<const uint8_t> record);

DecodedRecord DecodeRecord(std::span<const uint8_t> record, uint16_t hexAddress);
std::array<DecodedArea, 2> DecodeCustomerImage(const CustomerImage& image);

// What makes a customer HEX file unsound, one entry per finding: a problem of the file itself,
// no customer data at all, a record whose length is out of 1 to 30, a record checksum or an
// area CRC32 that does not match.
struct InspectProblem {
    enum class Kind { kFile, kNoCustomerData, kRecordLength, kChecksum, kCrc32 };
    Kind kind = Kind::kFile;
    std::string text;       // kFile: the reader's line
    int area = -1;          // the area of a record or CRC32
    uint32_t address = 0;   // flash address of the record, or of the area
    uint32_t stored = 0;    // the length, checksum or CRC32 the file holds
    uint32_t expected = 0;  // the checksum or CRC32 its bytes need
};
// The name of a kind, as the JSON output calls it: "file", "noCustomerData", "recordLength",
// "checksum", "crc32".
std::string_view ProblemKindName(InspectProblem::Kind kind);
// Every problem, in the order of the report; empty exactly when InspectReport calls the file
// sound.
std::vector<InspectProblem> InspectProblems(const CustomerImage& image,
                                            const std::array<DecodedArea, 2>& areas);

// The whole report of `inspect`: problems of the file, every record, both areas' CRC32.
// `sound` is set when the file had no problem, holds customer data and every checksum and
// CRC32 matches.
std::string InspectReport(const CustomerImage& image, bool* sound = nullptr);

}  // namespace ktp
