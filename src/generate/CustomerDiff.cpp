// SPDX-License-Identifier: Apache-2.0
#include "generate/CustomerDiff.h"

#include <algorithm>
#include <map>

#include "base/Text.h"
#include "config/ParameterList.h"
#include "generate/DecodeRecords.h"
#include "state/CommandTree.h"

namespace ktp {

namespace {

// Marks the missing side in every change line, as in "value -> (none)".
constexpr std::string_view kNone = "(none)";

// A record with where it sits: both areas are one list, so that a record that moved to the
// other area is still paired with itself.
struct PlacedRecord {
    // Points into the decoded areas, which must outlive the placed list.
    const DecodedRecord* record;
    std::string label;  // "0x40 Billboard vendor string", "#2" added for a second one
};

// Labels count occurrences per identifier across both areas in order, so the first 0x40 record is
// labelled "0x40 <kind>" and the next one "0x40 <kind> #2", wherever they sit; the two images are
// paired by these labels, not by address.
std::vector<PlacedRecord> PlaceRecords(const std::array<DecodedArea, 2>& areas) {
    std::vector<PlacedRecord> placed;
    std::map<uint8_t, int> seen;
    for (const DecodedArea& area : areas) {
        for (const DecodedRecord& record : area.records) {
            const int occurrence = ++seen[record.identifier];
            std::string label = Format("0x%02X %s", record.identifier, record.kind.c_str());
            if (occurrence > 1)
                label += Format(" #%d", occurrence);
            placed.push_back({&record, label});
        }
    }
    return placed;
}

// Returns the first record with exactly this label, or null.
const PlacedRecord* FindLabel(const std::vector<PlacedRecord>& records, const std::string& label) {
    const auto it = std::find_if(records.begin(), records.end(),
                                 [&](const PlacedRecord& r) { return r.label == label; });
    return it == records.end() ? nullptr : &*it;
}

// A record's full flash address is the extended linear base plus its 16-bit HEX address; the
// change lines print it as five hex digits.
uint32_t FlashOf(const DecodedRecord& record) {
    return kCustomerFlashBase + record.hexAddress;
}

// An object's title without the word it was read from and the summary that follows it, so
// that two PDOs of the same kind are compared field by field.
std::string TitleShape(const DecodedObject& object) {
    if (object.fields.empty())
        return object.title;
    // When " 0x" is absent, find returns npos and substr keeps the whole title.
    return object.title.substr(0, object.title.find(" 0x"));
}

const DecodedField* FindField(const DecodedObject& object, const std::string& name) {
    for (const DecodedField& field : object.fields) {
        if (field.name == name)
            return &field;
    }
    return nullptr;
}

void DiffObjects(const std::string& label, const DecodedObject& a, const DecodedObject& b,
                 std::vector<std::string>& lines) {
    const std::string shape = TitleShape(a);
    // A changed title shape is reported with both full titles; fields are still compared when both
    // sides have some, under a's shape.
    if (shape != TitleShape(b)) {
        lines.push_back(label + ": " + a.title + " -> " + b.title);
        // A word that lost or gained its layout has no fields to set side by side.
        if (a.fields.empty() || b.fields.empty())
            return;
    }
    // Fields are matched by name: a's fields report a changed value, or "(none)" when b lacks the
    // field; then b's fields that a lacks are reported as added.
    for (const DecodedField& field : a.fields) {
        const DecodedField* other = FindField(b, field.name);
        const std::string_view theirs = other ? std::string_view(other->value) : kNone;
        if (field.value != theirs) {
            lines.push_back(label + ": " + shape + ": " + field.name + ": " + field.value + " -> " +
                            std::string(theirs));
        }
    }
    for (const DecodedField& field : b.fields) {
        if (!FindField(a, field.name)) {
            lines.push_back(label + ": " + TitleShape(b) + ": " + field.name + ": " +
                            std::string(kNone) + " -> " + field.value);
        }
    }
}

void DiffRecords(const PlacedRecord& a, const DecodedRecord& b, std::vector<std::string>& lines) {
    const DecodedRecord& ra = *a.record;
    // Lines come in a fixed order: address, length, checksum state, raw bytes, then objects paired
    // by position, with objects past the shorter list reported by title as removed or added.
    if (FlashOf(ra) != FlashOf(b))
        lines.push_back(a.label + Format(": at 0x%05X -> 0x%05X", FlashOf(ra), FlashOf(b)));
    if (ra.length != b.length)
        lines.push_back(a.label + Format(": length 0x%02X -> 0x%02X", ra.length, b.length));
    // Only a change between OK and mismatch is reported; two mismatching checksums with different
    // values give no line here.
    if (ra.checksumOk() != b.checksumOk()) {
        const auto status = [](const DecodedRecord& r) {
            return r.checksumOk() ? std::string("checksum OK")
                                  : Format("checksum 0x%02X MISMATCH (expected 0x%02X)",
                                           r.storedChecksum, r.expectedChecksum);
        };
        lines.push_back(a.label + ": " + status(ra) + " -> " + status(b));
    }
    // Bytes that decode to nothing (a length out of range) are compared as they stand.
    if (ra.objects.empty() && b.objects.empty() && ra.raw != b.raw) {
        const auto hex = [](const std::vector<uint8_t>& bytes) {
            std::string text;
            for (uint8_t byte : bytes)
                text += Format(text.empty() ? "%02X" : " %02X", byte);
            return text;
        };
        lines.push_back(a.label + ": bytes " + hex(ra.raw) + " -> " + hex(b.raw));
    }
    const size_t common = std::min(ra.objects.size(), b.objects.size());
    for (size_t i = 0; i < common; ++i)
        DiffObjects(a.label, ra.objects[i], b.objects[i], lines);
    for (size_t i = common; i < ra.objects.size(); ++i)
        lines.push_back(a.label + ": " + ra.objects[i].title + " -> " + std::string(kNone));
    for (size_t i = common; i < b.objects.size(); ++i)
        lines.push_back(a.label + ": " + std::string(kNone) + " -> " + b.objects[i].title);
}

// Order-sensitive equality of paths and of each item's parameter names and values; any reordering
// makes it false even when the same entries are present.
bool SameTrees(const std::vector<TreeEntry>& a, const std::vector<TreeEntry>& b) {
    const auto sameRow = [](const ListRow& x, const ListRow& y) {
        return x.parameter == y.parameter && x.value == y.value;
    };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](const auto& x, const auto& y) {
        return x.path == y.path &&
               std::equal(x.rows.begin(), x.rows.end(), y.rows.begin(), y.rows.end(), sameRow);
    });
}

std::string AreaState(const DecodedArea& area) {
    return area.present ? Format("%zu records", area.records.size()) : std::string("no data");
}

}  // namespace

// Gives one entry per tree item in AllItems order, each with its path; the root item keeps an
// empty row list.
std::vector<TreeEntry> TreeEntriesOf(const DataList& page) {
    std::vector<TreeEntry> entries;
    for (ItemId item : page.tree.AllItems()) {
        TreeEntry entry{ItemPath(page.tree, item), {}};
        if (item != page.rootItem) {
            for (CommandParameter& parameter : CommandParameters(page, item))
                entry.rows.push_back(std::move(parameter.row));
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The written flags are set per area: true for every byte of an area that holds any non-0xFF byte,
// and false for an area that is all 0xFF.
DiffSource SourceOfAreaBytes(std::string kind,
                             std::span<const uint8_t, kCustomerImageBytes> bytes) {
    DiffSource source;
    source.kind = std::move(kind);
    std::copy(bytes.begin(), bytes.end(), source.image.bytes.begin());
    for (size_t area = 0; area < 2; ++area) {
        const auto first = bytes.begin() + static_cast<std::ptrdiff_t>(area * kAreaBytes);
        const bool erased =
            std::all_of(first, first + kAreaBytes, [](uint8_t b) { return b == 0xFF; });
        std::fill_n(source.image.written.begin() + static_cast<std::ptrdiff_t>(area * kAreaBytes),
                    kAreaBytes, !erased);
    }
    return source;
}

std::vector<std::string> DiffCustomerImages(const CustomerImage& a, const CustomerImage& b) {
    std::vector<std::string> lines;
    const auto areasA = DecodeCustomerImage(a);
    const auto areasB = DecodeCustomerImage(b);
    const auto recordsA = PlaceRecords(areasA);
    const auto recordsB = PlaceRecords(areasB);
    // Records only in a are reported with their old address and records only in b with their new
    // one; paired records go through DiffRecords.
    for (const PlacedRecord& record : recordsA) {
        if (const PlacedRecord* other = FindLabel(recordsB, record.label))
            DiffRecords(record, *other->record, lines);
        else
            lines.push_back(record.label + Format(": at 0x%05X -> ", FlashOf(*record.record)) +
                            std::string(kNone));
    }
    for (const PlacedRecord& record : recordsB) {
        if (!FindLabel(recordsA, record.label)) {
            lines.push_back(record.label + ": " + std::string(kNone) +
                            Format(" -> at 0x%05X", FlashOf(*record.record)));
        }
    }
    // A change in presence is reported as a record count against "no data"; the stored CRC32 is
    // compared only when both areas are present.
    for (size_t i = 0; i < 2; ++i) {
        const DecodedArea& areaA = areasA[i];
        const DecodedArea& areaB = areasB[i];
        const std::string name = Format("Customer area %zu", i);
        if (areaA.present != areaB.present) {
            lines.push_back(name + ": " + AreaState(areaA) + " -> " + AreaState(areaB));
        } else if (areaA.present && areaA.storedCrc != areaB.storedCrc) {
            lines.push_back(name +
                            Format(": CRC32 0x%08X -> 0x%08X", areaA.storedCrc, areaB.storedCrc));
        }
    }
    // Bytes that no record and no CRC32 accounts for (a gap, the 0xFF trailer row) still
    // make the two different.
    if (lines.empty() && a.bytes != b.bytes) {
        // Only the first differing byte is reported, with its flash address; the break stops the
        // scan after one line.
        for (size_t i = 0; i < kCustomerImageBytes; ++i) {
            if (a.bytes[i] != b.bytes[i]) {
                lines.push_back(Format("0x%05zX: byte 0x%02X -> 0x%02X", kCustomerFlashAddress + i,
                                       a.bytes[i], b.bytes[i]));
                break;
            }
        }
    }
    return lines;
}

std::vector<std::string> DiffTrees(const std::vector<TreeEntry>& a,
                                   const std::vector<TreeEntry>& b) {
    std::vector<std::string> lines;
    // Returns the entry with this path at position occurrence (counting from 0), so the second
    // copy of a path in one tree pairs with the second copy in the other.
    const auto find = [](const std::vector<TreeEntry>& entries, const std::string& path,
                         size_t occurrence) -> const TreeEntry* {
        for (const TreeEntry& entry : entries) {
            if (entry.path == path && occurrence-- == 0)
                return &entry;
        }
        return nullptr;
    };
    const auto findRow = [](const TreeEntry& entry, const std::string& name) -> const ListRow* {
        for (const ListRow& row : entry.rows) {
            if (row.parameter == name)
                return &row;
        }
        return nullptr;
    };
    // Items are paired by path; a path that appears twice (a command added twice) pairs its
    // first with the other's first, and so on.
    const auto walk = [&](const std::vector<TreeEntry>& mine, const std::vector<TreeEntry>& theirs,
                          bool mineIsA) {
        // seen counts how often each path has come up so far in mine, which gives the index passed
        // to find.
        std::map<std::string, size_t> seen;
        for (const TreeEntry& entry : mine) {
            const TreeEntry* other = find(theirs, entry.path, seen[entry.path]++);
            const std::string label = "tree: " + entry.path;
            if (!other) {
                // A missing partner is reported as a removed item in the first walk and as an
                // added one in the second; its rows are not listed.
                lines.push_back(mineIsA ? label + ": item -> " + std::string(kNone)
                                        : label + ": " + std::string(kNone) + " -> item");
                continue;
            }
            for (const ListRow& row : entry.rows) {
                const ListRow* otherRow = findRow(*other, row.parameter);
                // The walk of a against b reports changed and removed rows, and the walk of b
                // against a reports only rows that a lacks, so a changed value appears once, not
                // twice.
                if (mineIsA && (!otherRow || otherRow->value != row.value)) {
                    lines.push_back(label + ": " + row.parameter + ": " + row.value + " -> " +
                                    (otherRow ? otherRow->value : std::string(kNone)));
                } else if (!mineIsA && !otherRow) {
                    lines.push_back(label + ": " + row.parameter + ": " + std::string(kNone) +
                                    " -> " + row.value);
                }
            }
        }
    };
    walk(a, b, true);
    walk(b, a, false);
    return lines;
}

std::vector<std::string> DiffSources(const DiffSource& a, const DiffSource& b) {
    std::vector<std::string> lines = DiffCustomerImages(a.image, b.image);
    // The tree comparison is skipped when either side has no tree or when both trees match in
    // order; only the image lines are returned then.
    if (!a.tree || !b.tree || SameTrees(*a.tree, *b.tree))
        return lines;
    std::vector<std::string> treeLines = DiffTrees(*a.tree, *b.tree);
    // Reached when SameTrees failed yet pairing by path and parameter name found no change; the
    // note is the only line when the images agree, and otherwise a short tree note follows the
    // image lines.
    if (treeLines.empty()) {
        // The same items with the same values, in another order.
        lines.push_back(lines.empty() ? std::string(kSameDataDifferentOrder)
                                      : std::string("tree: same items, different order"));
    }
    // Tree lines follow the image lines; in the order-only case treeLines is empty.
    lines.insert(lines.end(), treeLines.begin(), treeLines.end());
    return lines;
}

}  // namespace ktp
