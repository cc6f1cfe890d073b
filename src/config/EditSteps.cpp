// SPDX-License-Identifier: Apache-2.0
#include "config/EditSteps.h"

#include <utility>

#include "config/ParameterList.h"

namespace ktp {

namespace {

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
    if (outermost_ && ContentKey(page_) != keyBefore_)
        page_.history.Record(std::move(label_), std::move(before_));
}

bool Undo(DataList& page) {
    if (!page.history.CanUndo() || page.history.depth != 0)
        return false;
    const EditHistory::Step step = page.history.TakeUndo(CaptureContent(page));
    RestoreContent(page, step.content);
    ShowRestored(page, "Undo", step.label);
    return true;
}

bool Redo(DataList& page) {
    if (!page.history.CanRedo() || page.history.depth != 0)
        return false;
    const EditHistory::Step step = page.history.TakeRedo(CaptureContent(page));
    RestoreContent(page, step.content);
    ShowRestored(page, "Redo", step.label);
    return true;
}

}  // namespace ktp
