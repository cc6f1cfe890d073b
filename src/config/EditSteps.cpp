// SPDX-License-Identifier: Apache-2.0
#include "config/EditSteps.h"

#include <utility>

#include "config/ParameterList.h"

namespace ktp {

namespace {

// Any open editor closes, since the restored content may lack the row it was editing. With no
// selection the rows are cleared and Add and Remove are disabled; otherwise ShowCommand rebuilds
// the rows.
void ShowRestored(DataList& page, const std::string& verb, const std::string& label) {
    page.edit.open = OpenEditor::kNone;
    if (page.tree.Selected() == kNoItem) {
        ClearRows(page);
        page.addEnabled = page.removeEnabled = false;
    } else {
        ShowCommand(page);
    }
    page.AppendLog(verb + " " + label + "\r\n");
}

}  // namespace

EditStep::EditStep(DataList& page, std::string label)
    : page_(page), outermost_(page.history.depth++ == 0), label_(std::move(label)) {
    if (outermost_) {
        keyBefore_ = ContentKey(page_);
        before_ = CaptureContent(page_);
    }
}

EditStep::~EditStep() {
    --page_.history.depth;
    // Comparing content keys keeps refused or no-op edits out of the history.
    if (outermost_ && ContentKey(page_) != keyBefore_)
        page_.history.Record(std::move(label_), std::move(before_));
}

namespace {

// Undo (back) or Redo: restores the step's content and shows it.
bool TakeStep(DataList& page, bool back) {
    EditHistory& history = page.history;
    // Refused while any EditStep is alive, so undo never runs in the middle of an edit.
    if (!(back ? history.CanUndo() : history.CanRedo()) || history.depth != 0)
        return false;
    const EditHistory::Step step =
        back ? history.TakeUndo(CaptureContent(page)) : history.TakeRedo(CaptureContent(page));
    RestoreContent(page, step.content);
    ShowRestored(page, back ? "Undo" : "Redo", step.label);
    return true;
}

}  // namespace

bool Undo(DataList& page) {
    return TakeStep(page, true);
}

bool Redo(DataList& page) {
    return TakeStep(page, false);
}

}  // namespace ktp
