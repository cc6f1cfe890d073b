// SPDX-License-Identifier: Apache-2.0
#include "config/KeyEvent.h"

#include <string_view>

namespace ktp {

KeyEvent KeyForCharacter(char c) {
    if (c >= '0' && c <= '9')
        return {KeyEvent::Code::kDigit, c, c, false};
    if (c >= 'a' && c <= 'z') {
        // Lower-case letters keep their typed case but report the upper-case key. For example, 'f'
        // gives key 'F' and typed 'f'.
        return {KeyEvent::Code::kLetter, static_cast<char>(c - 'a' + 'A'), c, false};
    }
    if (c >= 'A' && c <= 'Z')
        return {KeyEvent::Code::kLetter, c, c, false};
    // Anything else is kOther with key 0. For example, '_' is found in this set and carries Shift,
    // while '-' does not.
    static constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
    const bool shift = kShifted.find(c) != std::string_view::npos;
    return {KeyEvent::Code::kOther, 0, c, shift};
}

// Editing keys end the whole-text selection at the bottom of the function. Enter and keys that
// type nothing return before that point, so the selection survives them.
void EditBoxText::Type(const KeyEvent& key) {
    switch (key.code) {
        case KeyEvent::Code::kBackspace:
            // With the text selected, Backspace removes all of it; otherwise it drops only the
            // last character.
            if (allSelected) {
                text.clear();
            } else if (!text.empty()) {
                text.pop_back();
            }
            break;
        case KeyEvent::Code::kDelete:
            // The cursor stands at the end: Delete removes only a selection.
            if (allSelected)
                text.clear();
            break;
        case KeyEvent::Code::kEnter:
            return;
        default:
            if (key.typed == 0)
                return;
            if (allSelected)
                text.clear();
            text.push_back(key.typed);
            break;
    }
    allSelected = false;
}

}  // namespace ktp
