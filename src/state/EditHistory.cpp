// SPDX-License-Identifier: Apache-2.0
#include "state/EditHistory.h"

#include <cstdint>
#include <utility>

#include "base/Text.h"

#include "state/DataList.h"

namespace ktp {

// The tree copy loses the view's listener, so later changes to a snapshot, such as the Select in
// AtStepSelection, are never sent to the page's view.
ProjectContent CaptureContent(const DataList& page) {
    ProjectContent content;
    content.chipName = page.chip.name;
    content.chipNumber = page.chip.number;
    content.commands = page.commands;
    content.values = page.values;
    content.tree = page.tree;
    content.tree.SetListener({});
    content.commandCounter = page.commandCounter;
    content.rootItem = page.rootItem;
    content.lastGroupItem = page.lastGroupItem;
    return content;
}

void RestoreContent(DataList& page, const ProjectContent& content) {
    page.chip.name = content.chipName;
    page.chip.number = content.chipNumber;
    page.commands = content.commands;
    page.values = content.values;
    page.commandCounter = content.commandCounter;
    page.rootItem = content.rootItem;
    page.lastGroupItem = content.lastGroupItem;
    // The tree is replaced last, so the chip, tables and counters are already restored when the
    // view hears the restored items.
    page.tree.Replace(content.tree);
}

std::string ContentKey(const DataList& page) {
    // An empty tree gives an empty key, which Dirty reads as "nothing to save" for a project that
    // was never saved.
    if (page.tree.Count() == 0)
        return {};
    // Tab and line-end separators keep neighbouring fields apart, so different field texts cannot
    // join into the same key.
    std::string key = page.chip.name + '\n' + std::to_string(page.chip.number) + '\n';
    for (ItemId item : page.tree.AllItems()) {
        const int index = page.tree.Data(item);
        key += std::to_string(page.tree.Depth(item)) + '\t' + page.tree.Text(item);
        for (const std::string& field : page.commands.Get(index).fields)
            key += '\t' + field;
        const std::string& count = page.values.Get(index, ValueTable::kCountSlot);
        key += "\t[" + count;
        // Slot 1 holds the row count, and rows live in slots 2 to count + 1; a count of "3" adds
        // slots 2, 3 and 4, while a count of 0 or less adds none. The kTableRows bound stops a
        // large count from reading past slot 254.
        const int64_t slots = static_cast<int32_t>(ReadDec(count));
        for (int slot = 2; slot <= slots + 1 && slot < kTableRows; ++slot)
            key += '\t' + page.values.Get(index, slot);
        key += "]\n";
    }
    return key;
}

void EditHistory::Reset(const DataList& page, bool saved) {
    undo_.clear();
    redo_.clear();
    everSaved_ = saved;
    // savedKey_ is compared only when everSaved_ is true, so an unsaved project keeps it empty.
    savedKey_ = saved ? ContentKey(page) : std::string();
}

void EditHistory::MarkSaved(const DataList& page) {
    everSaved_ = true;
    savedKey_ = ContentKey(page);
}

bool EditHistory::Dirty(const DataList& page) const {
    const std::string key = ContentKey(page);
    // A project never saved is unsaved work as soon as it holds anything.
    return everSaved_ ? key != savedKey_ : !key.empty();
}

void EditHistory::Record(std::string label, ProjectContent before) {
    // A new edit branches off the undone steps, so they can no longer be redone.
    redo_.clear();
    undo_.push_back({std::move(label), std::move(before)});
    // With 100 steps kept, the 101st Record drops the oldest step from the front.
    while (undo_.size() > kMaxSteps)
        undo_.pop_front();
}

const std::string& EditHistory::UndoLabel() const {
    // The shared empty text gives a reference that stays valid when there is no step.
    return undo_.empty() ? EmptyText() : undo_.back().label;
}

const std::string& EditHistory::RedoLabel() const {
    return redo_.empty() ? EmptyText() : redo_.back().label;
}

namespace {

// The way back from a step shows the item the edit was made on, as the step itself does,
// where that item still exists.
ProjectContent AtStepSelection(ProjectContent now, const ProjectContent& step) {
    now.tree.Select(step.tree.Selected());
    return now;
}

}  // namespace

EditHistory::Step EditHistory::TakeUndo(ProjectContent now) {
    // The newest step is taken. The current content goes onto the redo list under the same label,
    // so redoing returns to it. The caller restores step.content.
    Step step = std::move(undo_.back());
    undo_.pop_back();
    redo_.push_back({step.label, AtStepSelection(std::move(now), step.content)});
    return step;
}

EditHistory::Step EditHistory::TakeRedo(ProjectContent now) {
    // This mirrors TakeUndo: the current content becomes an undo step, so undo and redo swap
    // states symmetrically.
    Step step = std::move(redo_.back());
    redo_.pop_back();
    undo_.push_back({step.label, AtStepSelection(std::move(now), step.content)});
    return step;
}

}  // namespace ktp
