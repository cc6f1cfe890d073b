// SPDX-License-Identifier: Apache-2.0
// ktpcli set, add and remove: the edits of the window from the command line. set changes one
// value the way a user does it: select the command in the tree, click the parameter's value,
// type the text key by key (or choose the option) and leave the box. add and remove press the
// Add and Remove buttons with a tree item selected.
#include <functional>
#include <memory>
#include <optional>

#include "base/Latin1.h"
#include "base/Text.h"
#include "cli/Commands.h"
#include "config/KeyEvent.h"
#include "config/ParameterList.h"
#include "config/ShapeEditors.h"
#include "config/ValueEntry.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

// "#N" with N decimal digits only.
std::optional<int> IndexForm(const std::string& text) {
    if (text.size() < 2 || text[0] != '#' || text.size() > 6)
        return std::nullopt;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    }
    return static_cast<int>(ReadDec(std::string_view(text).substr(1)));
}

// The tree item named by PATH: the item names from the root joined with "/", compared with
// each item's full path, so a name that itself holds "/" needs no escaping. "#N" names the item
// whose record index is N, as `ktpcli show` prints it; it is the way to reach one of two items
// with the same path.
std::optional<ItemId> FindItem(const Context& context, const DataList& page,
                               const std::string& path) {
    std::vector<ItemId> matches;
    if (const auto index = IndexForm(path)) {
        for (ItemId item : page.tree.AllItems()) {
            if (item != page.rootItem && page.tree.Data(item) == *index)
                matches.push_back(item);
        }
    } else {
        matches = FindItems(page.tree, path);
    }
    if (matches.size() == 1)
        return matches.front();
    if (matches.empty()) {
        context.Fail(kFailed, "no tree item '" + path + "' (ktpcli show lists them)");
    } else {
        context.Fail(kFailed,
                     "'" + path + "' names " + std::to_string(matches.size()) +
                         " tree items; give the record index as #N (ktpcli show prints it)");
    }
    return std::nullopt;
}

// The row named NAME, or "#R" for row R counted from 0.
std::optional<int> FindRow(const Context& context, const DataList& page, const std::string& name) {
    std::vector<int> matches;
    const auto index = IndexForm(name);
    for (size_t r = 0; r < page.listRows.size(); ++r) {
        const int row = static_cast<int>(r);
        if (index ? row == *index : page.listRows[r].parameter == name)
            matches.push_back(row);
    }
    if (matches.size() == 1)
        return matches.front();
    if (matches.empty()) {
        context.Fail(kFailed, "the command has no parameter '" + name + "'");
    } else {
        context.Fail(kFailed, "several parameters are named '" + name + "'; give the row as #R");
    }
    return std::nullopt;
}

// Chooses the option whose text is `value`, else whose number is `value`. Returns kOk, or
// kFailed when the choice is impossible or refused.
int ChooseOption(const Context& context, DataList& page, const EditorOpening& box,
                 const std::string& value) {
    int j = -1;
    for (size_t i = 0; i < box.entries.size() && j < 0; ++i) {
        if (box.entries[i] == value)
            j = static_cast<int>(i);
    }
    const auto number = IndexForm("#" + value);
    if (j < 0 && number && static_cast<size_t>(*number) < box.entries.size())
        j = *number;
    if (j < 0) {
        std::string list;
        for (size_t i = 0; i < box.entries.size(); ++i) {
            list += "\n  " + std::to_string(i) + ": " + box.entries[i];
        }
        return context.Fail(kFailed,
                            "'" + value + "' is not an option of this parameter; options:" + list);
    }
    // The box opens on the stored entry: choosing it again is no change.
    if (j == box.selectedEntry)
        return kOk;
    const OptionOutcome outcome = CommitOption(page, j);
    if (outcome == OptionOutcome::kRefused)
        return context.Fail(kFailed, "the choice was refused");
    if (page.edit.optionSelected != j) {
        context.err << "ktpcli: note: the choice was taken as '"
                    << OptionEntryText(page.edit, page.edit.optionSelected) << "'\n";
    }
    return kOk;
}

// Types `value` into the open edit box key by key, then presses Enter. Every key must reach
// the box: a key that the filter swallows or that empties the box refuses the value, since
// the stored text would not be the one asked for.
int TypeValue(const Context& context, DataList& page, const EditorOpening& box,
              const std::string& value) {
    EditBoxText edit{box.text, true};
    std::vector<KeyEvent> keys;
    // Typing nothing would keep the old text: an empty value is the old text deleted.
    if (value.empty())
        keys.push_back(DeleteKey());
    for (char c : value)
        keys.push_back(KeyForCharacter(c));
    for (size_t i = 0; i < keys.size(); ++i) {
        const KeyVerdict verdict = KeyFilter(page, keys[i], edit.text);
        if (verdict.emptyBox)
            return context.Fail(kFailed, "the value was refused while typing");
        if (!verdict.pass) {
            const char c = i < value.size() ? value[i] : '?';
            return context.Fail(kFailed, std::string("the key for '") + c +
                                             "' is not accepted in this field; value not set");
        }
        edit.Type(keys[i]);
    }
    if (!KeyFilter(page, EnterKey(), edit.text).leaveFocus) {
        return context.Fail(kFailed, "the edit box did not close");
    }
    if (!CommitValue(page, edit.text).stored)
        return context.Fail(kFailed, "the value was refused");
    return kOk;
}

struct SetOptions {
    std::string project;
    std::string path;
    std::string param;
    std::string value;
    std::string output;  // empty: in place
};

// Opens the project, locked from the read to the write so that a second writer's edit is not
// lost, selects the tree item PATH and runs `edit` on it. What changed the project is saved to
// OUT (in place by default). An edit that changed nothing fails with `unchanged`, or with
// `unchanged` empty is no failure: the file stays untouched and only a named OUT is written.
int EditProject(Context& context, const std::string& project, const std::string& path,
                const std::string& output, const std::function<int(DataList&)>& edit,
                const std::string& unchanged) {
    FileLock lock;
    if (!LockProjectForEdit(context, context.File(project), lock))
        return kFailed;
    DataList page(context.log, context.workDir, context.dataDir);
    if (!OpenProject(page, context.File(project)))
        return context.Fail(kFailed, "cannot read project file '" + project + "'");
    const auto item = FindItem(context, page, path);
    if (!item)
        return kFailed;
    SelectItem(page, *item);
    if (const int status = edit(page); status != kOk)
        return status;
    if (!page.history.CanUndo()) {
        if (!unchanged.empty())
            return context.Fail(kFailed, unchanged);
        if (output.empty())
            return kOk;
    }
    return SaveProject(page, kSaveFile, context.File(output.empty() ? project : output)) ? kOk
                                                                                         : kFailed;
}

int RunSet(Context& context, const SetOptions& options) {
    const auto edit = [&](DataList& page) {
        const auto row = FindRow(context, page, options.param);
        if (!row)
            return kFailed;
        // The command line's text is UTF-8; the project holds Latin-1, as the window enters it.
        const auto value = Latin1FromUtf8(options.value, page.log);
        if (!value)
            return context.Fail(kFailed, "the value holds a character the window cannot enter");
        const EditorOpening box = OpenValueEditor(page, *row, 1);
        int status = kFailed;
        if (box.editor == OpenEditor::kOptionBox) {
            status = ChooseOption(context, page, box, *value);
        } else if (box.editor == OpenEditor::kEditBox) {
            status = TypeValue(context, page, box, *value);
        }
        if (status == kOk && !page.history.CanUndo()) {
            context.err << "ktpcli: note: '" << options.value
                        << "' is the stored value already; nothing changed\n";
        }
        return status;
    };
    return EditProject(context, options.project, options.path, options.output, edit, "");
}

struct ButtonOptions {
    std::string project;
    std::string path;
    std::string output;  // empty: in place
};

// Selects the item and presses Add (or Remove); a press the window refuses, or could not make,
// leaves the file as it was.
int RunButton(Context& context, const ButtonOptions& options, void (*press)(DataList&)) {
    const auto edit = [press](DataList& page) {
        press(page);
        return kOk;
    };
    return EditProject(context, options.project, options.path, options.output, edit,
                       "the project was not changed");
}

// PROJECT.xml and --command PATH, as set, add and remove take them.
void AddItemOptions(CLI::App& command, std::string& project, std::string& path) {
    command.add_option("PROJECT.xml", project, "the project file")->required()->check(FileName());
    command.add_option("--command", path, "the tree item: its path or #N")
        ->type_name("PATH")
        ->required();
}

Runner DefineButton(CLI::App& command, void (*press)(DataList&), const char* footer) {
    auto options = std::make_shared<ButtonOptions>();
    AddItemOptions(command, options->project, options->path);
    AddOutputOption(command, options->output, "OUT.xml");
    command.footer(footer);
    return [options, press](Context& context) { return RunButton(context, *options, press); };
}

}  // namespace

Runner DefineAdd(CLI::App& command) {
    return DefineButton(
        command, Add,
        "Selects the tree item PATH (as set names it) and presses Add: a numbered sub-item\n"
        "(SVID1, PDO3, ...) is added as its last child with the catalogue's default values.\n"
        "Prints the log and saves to OUT.xml (default: in place). An item that takes no\n"
        "sub-items, or a list already at its limit, leaves the project unchanged and exits 1.");
}

Runner DefineRemove(CLI::App& command) {
    return DefineButton(
        command, Remove,
        "Selects the sub-item PATH (as set names it) and presses Remove: the item goes and its\n"
        "siblings are numbered again from the start. Prints the log and saves to OUT.xml\n"
        "(default: in place). An item that cannot be removed (a command, or the first PDO)\n"
        "leaves the project unchanged and exits 1.");
}

Runner DefineSet(CLI::App& command) {
    auto options = std::make_shared<SetOptions>();
    AddItemOptions(command, options->project, options->path);
    command.add_option("--param", options->param, "the parameter row: its name or #R")
        ->type_name("NAME")
        ->required();
    command.add_option("--value", options->value, "the text to type or the option to choose")
        ->type_name("TEXT")
        ->required();
    AddOutputOption(command, options->output, "OUT.xml");
    command.footer(
        "Sets one value as a user does in the window: selects the tree item PATH (the item names\n"
        "from the root joined with \"/\", e.g. \"KTP5281/Source PDO/PDO1\", or \"#N\" for the "
        "item\n"
        "with record index N as `show` prints it), clicks the parameter NAME (or \"#R\" for row "
        "R),\n"
        "then types TEXT key by key and leaves the box, or for an option list chooses the entry\n"
        "whose text (else whose number) is TEXT. Prints the log and saves to OUT.xml (default:\n"
        "in place). A value the window would refuse, or any key it would not accept, leaves the\n"
        "project unchanged and exits 1.");
    return [options](Context& context) { return RunSet(context, *options); };
}

}  // namespace ktp::cli
