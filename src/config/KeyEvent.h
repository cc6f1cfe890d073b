// SPDX-License-Identifier: Apache-2.0
// A key pressed in the value edit box, as the key filter sees it: which key (by its place on
// the keyboard, not by the character it types) and whether Shift is held. The GUI translates
// its toolkit's key events into this; the command line builds them from characters.
#pragma once

#include <string>

namespace ktp {

struct KeyEvent {
    enum class Code {
        kDigit,        // 0-9 of the main keyboard
        kKeypadDigit,  // 0-9 of the numeric keypad
        kLetter,       // A-Z
        kBackspace,
        kDelete,
        kEnter,  // Return or keypad Enter
        kOther,  // everything else: punctuation, space, cursor keys, Tab, Escape, ...
    };
    Code code = Code::kOther;
    // For digits the digit ('0'..'9'), for letters the upper-case letter ('A'..'Z'); 0 otherwise.
    char key = 0;
    // The character the key puts into the box when it is let through (0 for none).
    char typed = 0;
    bool shift = false;
};

// The key that types `c` on a US keyboard layout. Letters are typed without Shift in the case
// given, as with Caps Lock set to match: the key filter refuses Shift, not capitals, so a user
// can type "0xFF01" into a hexadecimal field and the box keeps the capitals. Punctuation that
// sits on a shifted key ('!', '_', ':', ...) carries Shift.
KeyEvent KeyForCharacter(char c);

inline KeyEvent EnterKey() {
    return {KeyEvent::Code::kEnter, 0, 0, false};
}
inline KeyEvent BackspaceKey() {
    return {KeyEvent::Code::kBackspace, 0, 0, false};
}
inline KeyEvent DeleteKey() {
    return {KeyEvent::Code::kDelete, 0, 0, false};
}
inline KeyEvent KeypadKey(char digit) {
    return {KeyEvent::Code::kKeypadDigit, digit, digit, false};
}

// A one-line edit box as the command line and the tests drive it: it opens with its whole text
// selected and the cursor at the end; a key that the filter lets through edits it as usual.
struct EditBoxText {
    std::string text;
    bool allSelected = true;

    void Type(const KeyEvent& key);
    void Empty() {
        text.clear();
        allSelected = false;
    }
};

}  // namespace ktp
