// SPDX-License-Identifier: Apache-2.0
// The record a command's bytes go to, as a view shows it beside the command: worked out from
// the project alone, the same bytes the generator writes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "generate/WordLayouts.h"
#include "state/DataList.h"

namespace ktp {

struct RecordView {
    // The bytes through each record's checksum (0xFF behind it); a long product string's
    // header record and its descriptor block one after the other.
    std::vector<uint8_t> bytes;
    struct Word {
        ItemId item = kNoItem;  // the command that gives the word
        size_t offset = 0;      // of its first byte in `bytes` (the word is stored low byte first)
        uint32_t value = 0;
        const WordLayout* layout = nullptr;  // its fields' bit ranges; nullptr: none
    };
    std::vector<Word> words;
    // The lines the generator would log instead of writing, for the first command refused.
    std::string refusal;
};

// The record of `item`: for a PDO, VDO or SVID, or the command above them, the record their
// group gathers from every sibling's word; for a command with records of its own, those; empty
// for a command that writes nothing.
RecordView RecordViewOf(const DataList& page, ItemId item);

}  // namespace ktp
