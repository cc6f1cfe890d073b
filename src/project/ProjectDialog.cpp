// SPDX-License-Identifier: Apache-2.0
#include "project/ProjectDialog.h"

#include <algorithm>

#include "base/Text.h"
#include "base/TextFile.h"
#include "config/Catalogue.h"
#include "config/ParameterList.h"
#include "project/EntryLine.h"
#include "project/ProjectFile.h"

namespace ktp {

namespace {

// SupportedCommands and SupportedSubItems hold 255 records each.
constexpr size_t kMaxSupported = 255;

}  // namespace

void ProjectDialog::Initialise() {
    std::vector<std::string> notes;
    models_ = ModelsOf(page_, &notes);
    for (const std::string& note : notes)
        page_.AppendLog(note);
    // The tables are cleared before ModelChange refills them, so they stay empty when no model has
    // number 0.
    state_.SupportedCommands.clear();
    state_.SupportedSubItems.clear();
    ModelChange(0);
}

void ProjectDialog::ModelChange(int index) {
    const ChipModel* model = models_.ByNumber(index);
    // An index that names no model leaves the previous selection, both lists and the page's chip
    // as they were.
    if (!model)
        return;
    modelIndex_ = index;
    modelText_ = model->name;
    ListModel(model->number);
    page_.chip.number = model->number;
    page_.chip.name = modelText_;
}

void ProjectDialog::ListModel(int n) {
    supportedRows_.clear();
    selectedRows_.clear();
    state_.SupportedCommands.clear();
    state_.SupportedSubItems.clear();
    // When the list cannot be read, both lists and both tables stay empty.
    if (std::string text; ReadDefaultList(page_, models_.Of(n).listFile, text))
        ListCommands(text);
}

void ProjectDialog::ListCommands(std::string_view text) {
    bool inSection = false;
    bool overflowLogged = false;
    ForEachLine(text, [&](std::string_view line) {
        // The end marker is tested before the entry and the start marker after it, so neither
        // marker's own line is ever taken as a command.
        if (HasMarker(line, "COMMAND_LIST_END"))
            inSection = false;
        if (!line.empty() && inSection) {
            auto fields = SplitEntryLine(line);
            CommandRecord record;
            for (size_t i = 0; i < record.fields.size(); ++i)
                record.fields[i] = EntryField(fields, i);
            record.fields[CommandRecord::kSubIndex] = RemoveBlanks(record.subIndex());
            const uint32_t level = ReadDec(record.level());
            // Any level above 0 picks the sub-item table, but only levels 0 and 1 store a record
            // or count against the cap.
            auto& table = level == 0 ? state_.SupportedCommands : state_.SupportedSubItems;
            // The cap counts each table on its own: with 300 level-0 records, the first 255 are
            // kept. One flag covers both tables, so the log gets a single line however many
            // records overflow.
            if (level <= 1 && table.size() >= kMaxSupported) {
                if (!overflowLogged) {
                    page_.AppendLog(
                        "Default list holds more than 255 commands, the rest is ignored\r\n");
                    overflowLogged = true;
                }
            } else if (level == 0) {
                // Only level-0 records become rows, so supportedRows_[i] names
                // SupportedCommands[i].
                supportedRows_.push_back(record.name());
                table.push_back(std::move(record));
            } else if (level == 1) {
                table.push_back(std::move(record));
            }
        }
        if (HasMarker(line, "COMMAND_LIST_START"))
            inSection = true;
    });
}

void ProjectDialog::RecordSupportedSelection(std::vector<int> positions) {
    // Positions are kept ascending and unique because Remove walks them backwards and must never
    // erase one row twice.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    state_.supportedSelection = std::move(positions);
}

void ProjectDialog::RecordSelectedSelection(std::vector<int> positions) {
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    state_.selectedSelection = std::move(positions);
}

void ProjectDialog::Add() {
    // The selection survives a refill of the lists; positions that name no row add nothing.
    for (int position : state_.supportedSelection) {
        if (position >= 0 && position < static_cast<int>(supportedRows_.size())) {
            selectedRows_.push_back(supportedRows_[static_cast<size_t>(position)]);
        }
    }
}

void ProjectDialog::Remove() {
    if (selectedRows_.empty())
        return;
    const auto& positions = state_.selectedSelection;
    // Going from the highest position down keeps each lower position pointing at its row. For {1,
    // 3} on rows A, B, C, D, erasing 3 and then 1 removes D and B. Going the other way, erasing 1
    // would move D to position 2.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it) {
        if (*it >= 0 && *it < static_cast<int>(selectedRows_.size())) {
            selectedRows_.erase(selectedRows_.begin() + *it);
        }
    }
}

void ProjectDialog::AddSelectedCommands() {
    const auto add = [this](const CommandRecord& record) {
        const auto& f = record.fields;
        return AddCommand(page_, f[0], f[1], f[2], f[3], f[4], f[5]);
    };
    for (const std::string& row : selectedRows_) {
        for (const CommandRecord& command : state_.SupportedCommands) {
            // Every supported command whose name matches the row is added, so a name listed twice
            // in the default list adds both records.
            if (command.name() != row)
                continue;
            // The add fails only when the command table is full; AddCommand has already logged
            // that, and returning here stops the whole walk.
            if (!add(command))
                return;
            for (const CommandRecord& sub : state_.SupportedSubItems) {
                // Sub-items with the command's identifier are added right after it, so AddCommand
                // hangs each one under the command it just made.
                if (RecordIdentifier(sub) == RecordIdentifier(command) && !add(sub))
                    return;
            }
        }
    }
}

bool ProjectDialog::Create() {
    if (selectedRows_.empty()) {
        page_.AppendLog("No item be selected!\r\n");
        return false;
    }
    PageClear(page_);
    page_.view.currentPage = ViewState::kConfigurationPage;
    // The root takes record 0; the counter moves to 1 so that the first command takes record 1.
    page_.commandCounter = 0;
    page_.rootItem = page_.tree.InsertLast(kNoItem, modelText_, 0);
    page_.lastGroupItem = kNoItem;
    page_.commandCounter = 1;
    page_.view.configurationTabCaption = modelText_.substr(0, 29);

    AddSelectedCommands();
    // The segment data comes from the chip's list, which ModelChange set to the model the box
    // shows.
    LoadSegmentData(page_, models_.Of(page_.chip.number).listFile);

    // Record 0 belongs to the root, which has no record of its own: filling it from whatever
    // record 0 holds would give the root values that the generator then meets, so the fill
    // starts at index 1.
    const int total = page_.tree.Count();
    for (int i = 1; i < total && i < kTableRows; ++i) {
        if (CommandRecord* record = page_.commands.Find(i)) {
            record->fields[CommandRecord::kIdentifier] = RemoveBlanks(record->identifier());
            record->fields[CommandRecord::kSubIndex] = RemoveBlanks(record->subIndex());
        }
        // Defaults are filled for every index, also where no command record was found.
        FillDefaults(page_, i);
    }
    if (page_.tree.HasChildren(page_.rootItem))
        page_.tree.Expand(page_.rootItem);
    // A new project belongs to no file yet: it is unsaved work until it is saved.
    page_.projectFile.clear();
    page_.history.Reset(page_, false);
    return true;
}

}  // namespace ktp
