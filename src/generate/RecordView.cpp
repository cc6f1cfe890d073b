// SPDX-License-Identifier: Apache-2.0
#include "generate/RecordView.h"

#include "base/Text.h"
#include "config/ParameterList.h"
#include "generate/CustomerArea.h"
#include "generate/RecordEncoders.h"

namespace ktp {

namespace {

using Kind = CommandEncoding::Kind;

struct Command {
    int index;
    uint32_t identifier;
    uint32_t subIndex;
};

// The tree item's data is the command's index in page.commands; the identifier and sub-index are
// read from that command's record.
Command CommandOf(const DataList& page, ItemId item) {
    const int index = page.tree.Data(item);
    const CommandRecord& record = page.commands.Get(index);
    return {index, static_cast<uint32_t>(RecordIdentifier(record)),
            static_cast<uint32_t>(RecordSubIndex(record))};
}

// Identifiers whose sub-items each give one word (or half of one) of a shared record.
bool GathersWords(uint32_t identifier) {
    // These identifiers go through GroupRecord, so that every member of a group shows one shared
    // record; any other identifier is encoded on its own.
    switch (identifier) {
        case record::kSourcePdos:
        case record::kSinkPdos:
        case record::kIdentity:
        case record::kCableIdentity:
        case record::kCableIdentityPd2:
        case record::kSvids:
            return true;
        default:
            return false;
    }
}

// Stores the word low byte first at offset `at`; for example, 0x12345678 becomes 78 56 34 12. The
// caller must already have grown `bytes` by four.
void StoreWord(std::vector<uint8_t>& bytes, size_t at, uint32_t word) {
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(word >> (8 * i));
}

// The words of a group's members with values, as the generator gathers them into one record.
RecordView GroupRecord(const DataList& page, ItemId head, uint32_t identifier) {
    RecordView view;
    std::vector<uint8_t> bytes = {0x05, static_cast<uint8_t>(identifier)};
    // Counts the SVIDs taken so far; an even count means the next SVID opens a new word.
    int svids = 0;
    for (ItemId member : page.tree.Children(head)) {
        const Command command = CommandOf(page, member);
        // Members without values add no word and do not count toward the seven-word limit.
        if (!HasValues(page, command.index))
            continue;
        const CommandEncoding encoding =
            EncodeCommandAlone(page, command.identifier, command.subIndex, command.index);
        // A member's refusal ends the view, so it carries no bytes and no words.
        if (!encoding.refusal.empty()) {
            view.refusal = encoding.refusal;
            return view;
        }
        // Only a new word can overflow: a second SVID fills the low half of an existing word. For
        // example, 14 SVIDs fill 7 words, and the 15th is refused.
        const bool newWord =
            encoding.kind == Kind::kWord || (encoding.kind == Kind::kSvid && svids % 2 == 0);
        if (newWord && view.words.size() == static_cast<size_t>(kMaxRecordWords)) {
            view.refusal =
                RecordDoesNotFit(page, command.index, identifier,
                                 identifier == record::kSvids ? kTooManySvids : kTooManyWords);
            // The words are cleared so that a refused record shows no partial contents.
            view.words.clear();
            return view;
        }
        if (encoding.kind == Kind::kWord) {
            view.words.push_back({member, bytes.size(), encoding.value, encoding.layout});
            bytes.resize(bytes.size() + 4);
            StoreWord(bytes, bytes.size() - 4, encoding.value);
        } else if (encoding.kind == Kind::kSvid) {
            // Two SVIDs a word: the first in the high half, the second in the low half.
            if (svids++ % 2 == 0) {
                // SVID words have no field layout.
                view.words.push_back({member, bytes.size(), encoding.value << 16, nullptr});
                bytes.resize(bytes.size() + 4);
            } else {
                view.words.back().value |= encoding.value;
            }
            // The word is rewritten after each SVID, so a word with only its high half set is
            // still stored.
            StoreWord(bytes, view.words.back().offset, view.words.back().value);
        }
    }
    if (view.words.empty())
        return view;
    // The length counts the bytes after it: three words make 14 bytes, so the length is 13.
    bytes[0] = static_cast<uint8_t>(bytes.size() - 1);
    view.bytes = ChecksummedRecord(bytes);
    return view;
}

}  // namespace

RecordView RecordViewOf(const DataList& page, ItemId item) {
    if (item == kNoItem || item == page.rootItem)
        return {};
    const Command command = CommandOf(page, item);
    if (GathersWords(command.identifier)) {
        // Sub-index 0 is the group head; any other member uses its parent, so siblings see the
        // same record.
        const bool head = command.subIndex == 0;
        return GroupRecord(page, head ? item : page.tree.Parent(item), command.identifier);
    }
    RecordView view;
    if (!HasValues(page, command.index))
        return view;
    const CommandEncoding encoding =
        EncodeCommandAlone(page, command.identifier, command.subIndex, command.index);
    view.refusal = encoding.refusal;
    // A long string yields its header record and its descriptor block, one after the other.
    for (const std::vector<uint8_t>& record : encoding.records)
        view.bytes.insert(view.bytes.end(), record.begin(), record.end());
    // A word is listed only when it has a layout; it sits at offset 2, after the length and
    // identifier bytes.
    if (encoding.layout)
        view.words.push_back({item, 2, encoding.value, encoding.layout});
    return view;
}

}  // namespace ktp
