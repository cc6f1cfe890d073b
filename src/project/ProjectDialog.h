// SPDX-License-Identifier: Apache-2.0
// The Project dialog without its window: the model box, the two command lists with their
// selections, and Create.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "project/ChipModels.h"
#include "state/DataList.h"

namespace ktp {

// Shared state of the dialog: it survives from one opening of the dialog to the next.
struct ProjectDialogState {
    std::vector<CommandRecord> SupportedCommands;  // level-0 records of the model's list
    std::vector<CommandRecord> SupportedSubItems;  // level-1 records
    std::vector<int> supportedSelection;           // ListSelection of list 1021
    std::vector<int> selectedSelection;            // ListSelection of list 1012
};

class ProjectDialog {
  public:
    // The models are those of the page's data folder, as they are when the dialog is made and
    // again when it is opened.
    ProjectDialog(DataList& page, ProjectDialogState& state)
        : page_(page), state_(state), models_(ModelsOf(page)) {}

    // Opening the dialog: the models read again (a line for each list that names none), the
    // first selected and listed. The first model also becomes CurrentChip, so that Create
    // builds the model that the box shows.
    void Initialise();
    // Selection change of the model box; a model's row is its number.
    void ModelChange(int index);
    // Refills both lists and both tables for model number n.
    void ListModel(int n);
    // The same from the bytes of a default list: its command section fills both tables.
    void ListCommands(std::string_view text);

    // A click on an item of list 1021 or 1012: the positions selected after the click.
    void RecordSupportedSelection(std::vector<int> positions);
    void RecordSelectedSelection(std::vector<int> positions);

    void Add();
    void Remove();
    // Returns true when the dialog closes (the project was built).
    bool Create();

    // The models the box lists, in number order.
    const ModelRegistry& models() const { return models_; }
    int modelIndex() const { return modelIndex_; }
    const std::string& modelText() const { return modelText_; }
    // Rows of list 1021 (supported) and list 1012 (selected).
    const std::vector<std::string>& supportedRows() const { return supportedRows_; }
    const std::vector<std::string>& selectedRows() const { return selectedRows_; }

  private:
    // Adds each selected row's commands with their sub-items to the tree. Once the table is
    // full, one line says so and the rest is skipped: a list of one name repeated would
    // otherwise try millions of adds, each logging the same line.
    void AddSelectedCommands();

    DataList& page_;
    ProjectDialogState& state_;
    ModelRegistry models_;
    int modelIndex_ = 0;
    std::string modelText_;
    std::vector<std::string> supportedRows_;
    std::vector<std::string> selectedRows_;
};

}  // namespace ktp
