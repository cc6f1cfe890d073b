// SPDX-License-Identifier: Apache-2.0
// The three tables of the editor: the catalogue (SubBlockTable), the command records
// (CommandTable) and the value rows (ValueTable, and the RowTable of the parameter list, which
// has the same shape). They behave like fixed tables of 255 x 15 x 255 lines, 255 records and
// 255 x 255 slots, but store only what is used. Every index is checked here: a read outside a
// table gives an empty text, a write outside it is ignored, so no caller can reach past one.
#pragma once

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ktp {

inline constexpr int kTableRows = 255;         // records, value rows, lines per block, slots
inline constexpr int kIdentifiers = 255;       // catalogue identifiers 0..254
inline constexpr int kSubIndices = 15;         // catalogue sub-indices 0..14
inline constexpr int kMaxParameterLines = 48;  // lines of a block that take part in the editor

const std::string& EmptyText();

// Rows of text slots (ValueTable, RowTable): 255 rows of 255 slots, each starting empty.
class SlotRows {
  public:
    const std::string& Get(int row, int slot) const;
    void Set(int row, int slot, std::string text);
    static bool InRange(int row, int slot) {
        return row >= 0 && row < kTableRows && slot >= 0 && slot < kTableRows;
    }

  private:
    std::array<std::vector<std::string>, kTableRows> rows_;
};

// The value rows, one per command record: slot 1 holds the number of parameter rows, and the
// value of parameter row r is stored in slot r + 2.
class ValueTable : public SlotRows {
  public:
    static constexpr int kCountSlot = 1;
    static constexpr int SlotOfRow(int row) { return row + 2; }
    const std::string& RowValue(int record, int row) const { return Get(record, SlotOfRow(row)); }
    void SetRowValue(int record, int row, std::string text) {
        Set(record, SlotOfRow(row), std::move(text));
    }
};

using RowTable = SlotRows;

// One command record: name, identifier, sub-index, level, button mask, sub-item seed.
struct CommandRecord {
    enum Field { kName, kIdentifier, kSubIndex, kLevel, kMask, kSeed, kFieldCount };
    std::array<std::string, kFieldCount> fields;

    const std::string& name() const { return fields[kName]; }
    const std::string& identifier() const { return fields[kIdentifier]; }
    const std::string& subIndex() const { return fields[kSubIndex]; }
    const std::string& level() const { return fields[kLevel]; }
    const std::string& mask() const { return fields[kMask]; }
    const std::string& seed() const { return fields[kSeed]; }
};

class CommandTable {
  public:
    static bool InRange(int index) { return index >= 0 && index < kTableRows; }
    // Record `index`; an empty record for an index outside the table.
    const CommandRecord& Get(int index) const;
    // Writable record; nullptr outside the table.
    CommandRecord* Find(int index);
    void Set(int index, CommandRecord record);

  private:
    std::array<CommandRecord, kTableRows> records_;
};

// The catalogue: parameter lines by identifier, sub-index and line number, plus the state of
// the block parser, which survives from one load to the next.
class SubBlockTable {
  public:
    const std::string& Line(int identifier, int subIndex, int line) const;
    void SetLine(int identifier, int subIndex, int line, std::string text);
    // The parameter lines of a block: lines from 0 up to the first one without "{", at most 48.
    std::vector<std::string> ParameterLines(int identifier, int subIndex) const;

    // Block parser, one line of the segment data section.
    void ParseBlockLine(const std::string& line);

    // Parser state, exposed for tests and for the loader.
    bool inBlock = false;
    int currentIdentifier = 255;
    int currentSubIndex = 15;
    int nextLine = 0;

  private:
    std::map<int, std::vector<std::string>> blocks_;  // key identifier * 15 + sub-index
};

}  // namespace ktp
