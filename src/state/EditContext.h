// SPDX-License-Identifier: Apache-2.0
// What a click on a parameter row records for the commit handlers that follow it, and which
// in-place editor is showing. The GUI reads `open`, `optionEntries` and `optionSelected` after
// each core call to show, fill or hide its two editor widgets; it keeps no state of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ktp {

enum class OpenEditor { kNone, kEditBox, kOptionBox };

// What an option choice did: nothing (the same choice again), stored it, or refused it.
enum class OptionOutcome { kNoChange, kStored, kRefused };

struct EditContext {
    int editedCommand = 0;
    int editedRow = 0;
    bool optionFlag = false;
    uint32_t inputKind = 0;
    int32_t minimum = 0;
    uint32_t maximum = 0;
    std::string parameterName;
    std::string CurrentValueText;
    // A refused key has been reported in the log since the edit box opened.
    bool keyRefused = false;

    // The editor showing over the edited row's "Value" cell.
    OpenEditor open = OpenEditor::kNone;
    // The option box: its entries and the entry selected in it (-1: none).
    std::vector<std::string> optionEntries;
    int optionSelected = -1;
};

}  // namespace ktp
