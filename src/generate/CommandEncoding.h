// SPDX-License-Identifier: Apache-2.0
// What one command gives the customer data, worked out from the project alone: nothing, a word
// or an SVID that its group's record gathers, or whole records of its own. The generator
// places these in the areas; a view can show them without running it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generate/WordLayouts.h"

namespace ktp {

struct CommandEncoding {
    enum class Kind { kNothing, kWord, kSvid, kRecords };
    Kind kind = Kind::kNothing;
    uint32_t value = 0;  // the word (kWord, or a one-word record's) or the SVID (kSvid)
    // The fields of that word; nullptr for bytes that are no word, or a word without fields.
    const WordLayout* layout = nullptr;
    // kRecords: what is appended, in order: 32-byte records, each with its checksum after its
    // last byte and 0xFF behind it, or a long product string's descriptor block (whole rows).
    std::vector<std::vector<uint8_t>> records;
    int reserveRows = 0;     // rows that must land in one area together (a long product string)
    bool endsGroup = false;  // the record starts the next group's words from the first word
    // The lines the generator logs instead of writing; not empty: the run stops.
    std::string refusal;
};

}  // namespace ktp
