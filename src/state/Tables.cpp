// SPDX-License-Identifier: Apache-2.0
#include "state/Tables.h"

#include "base/Text.h"

namespace ktp {

const std::string& EmptyText() {
    // One shared static empty string lets every read return a reference, whether or not the slot
    // or line exists.
    static const std::string empty;
    return empty;
}

const std::string& SlotRows::Get(int row, int slot) const {
    if (!InRange(row, slot))
        return EmptyText();
    const auto& slots = rows_[static_cast<size_t>(row)];
    // A row vector grows only when Set stores text, so a slot past its end reads as empty.
    return static_cast<size_t>(slot) < slots.size() ? slots[static_cast<size_t>(slot)]
                                                    : EmptyText();
}

void SlotRows::Set(int row, int slot, std::string text) {
    if (!InRange(row, slot))
        return;
    auto& slots = rows_[static_cast<size_t>(row)];
    // Writing empty text past a row's end stores nothing. On a row of size 2, Set(row, 10, "")
    // leaves size 2, while Set(row, 10, "x") resizes it to 11 and leaves slots 2 to 9 empty.
    if (static_cast<size_t>(slot) >= slots.size()) {
        if (text.empty())
            return;
        slots.resize(static_cast<size_t>(slot) + 1);
    }
    slots[static_cast<size_t>(slot)] = std::move(text);
}

const CommandRecord& CommandTable::Get(int index) const {
    // Reads outside 0..254 get this shared empty record instead of touching records_.
    static const CommandRecord empty;
    return InRange(index) ? records_[static_cast<size_t>(index)] : empty;
}

CommandRecord* CommandTable::Find(int index) {
    return InRange(index) ? &records_[static_cast<size_t>(index)] : nullptr;
}

void CommandTable::Set(int index, CommandRecord record) {
    if (InRange(index))
        records_[static_cast<size_t>(index)] = std::move(record);
}

namespace {

bool BlockInRange(int identifier, int subIndex) {
    // Identifiers run from 0 to 254 and sub-indices from 0 to 14, matching kIdentifiers and
    // kSubIndices.
    return identifier >= 0 && identifier < kIdentifiers && subIndex >= 0 && subIndex < kSubIndices;
}

}  // namespace

const std::string& SubBlockTable::Line(int identifier, int subIndex, int line) const {
    if (!BlockInRange(identifier, subIndex) || line < 0 || line >= kTableRows)
        return EmptyText();
    // The key is identifier * 15 + sub-index, so identifier 2, sub-index 3 gives 33. Keys are
    // unique because the sub-index is below 15.
    const auto it = blocks_.find(identifier * kSubIndices + subIndex);
    if (it == blocks_.end() || static_cast<size_t>(line) >= it->second.size())
        return EmptyText();
    return it->second[static_cast<size_t>(line)];
}

void SubBlockTable::SetLine(int identifier, int subIndex, int line, std::string text) {
    if (!BlockInRange(identifier, subIndex) || line < 0 || line >= kTableRows)
        return;
    // The first write creates the block. Unlike SlotRows::Set, empty text still grows the block to
    // the line written.
    auto& lines = blocks_[identifier * kSubIndices + subIndex];
    if (static_cast<size_t>(line) >= lines.size())
        lines.resize(static_cast<size_t>(line) + 1);
    lines[static_cast<size_t>(line)] = std::move(text);
}

std::vector<std::string> SubBlockTable::ParameterLines(int identifier, int subIndex) const {
    std::vector<std::string> out;
    for (int i = 0; i < kMaxParameterLines; ++i) {
        const std::string& line = Line(identifier, subIndex, i);
        // A missing line reads as empty and also ends the list.
        if (!Contains(line, "{"))
            break;
        out.push_back(line);
    }
    return out;
}

void SubBlockTable::ParseBlockLine(const std::string& line) {
    // The order of these checks matters. An end line resets the state and is not stored. A start
    // line that comes while a block is open is stored in that block before the new block begins. A
    // start line outside a block is not stored.
    if (Contains(line, "SUB_END_")) {
        inBlock = false;
        currentIdentifier = 255;
        currentSubIndex = 15;
        nextLine = 0;
    } else if (inBlock) {
        // A start line with an identifier or sub-index outside the table (and the state after
        // an end line: identifier 255, sub-index 15) stores nothing; a block keeps at most 255
        // lines and the lines beyond are dropped. SetLine enforces both.
        SetLine(currentIdentifier, currentSubIndex, nextLine, line);
        if (nextLine < kTableRows)
            ++nextLine;
    }
    if (Contains(line, "SUB_START_")) {
        inBlock = true;
        const std::string t = RemoveAll(line, "[SUB_START_");
        // The two characters after the prefix give the identifier. The characters at offsets 3 and
        // 4 give the sub-index, which is 0 when the rest is three characters or fewer. The 0xFFF
        // mask can still leave values outside the table, which SetLine ignores.
        currentIdentifier = static_cast<int>(ReadHex(std::string_view(t).substr(0, 2)) & 0xFFFu);
        currentSubIndex =
            t.size() > 3 ? static_cast<int>(ReadDec(std::string_view(t).substr(3, 2)) & 0xFFFu) : 0;
        nextLine = 0;
    }
}

}  // namespace ktp
