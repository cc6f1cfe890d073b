// SPDX-License-Identifier: Apache-2.0
// ktpcli set, add and remove: the edits of the window from the command line. set changes one
// value the way a user does it: select the command in the tree, click the parameter's value,
// type the text key by key (or choose the option) and leave the box. add and remove press the
// Add and Remove buttons with a tree item selected.
#include <functional>
#include <memory>

#include "base/Latin1.h"
#include "base/Text.h"
#include "cli/Commands.h"
#include "config/ProjectEdit.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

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
                const std::string& output, const std::function<int(DataList&, ItemId)>& edit,
                const std::string& unchanged) {
    FileLock lock;
    if (!LockProjectForEdit(context, context.File(project), lock))
        return kFailed;
    DataList page(context.log, context.workDir, context.dataDir);
    if (!OpenProject(page, context.File(project)))
        return context.Fail(kFailed, "cannot read project file '" + project + "'");
    ItemId item = kNoItem;
    if (const EditResult found = FindCommand(page, path, item); !found.ok())
        return context.Fail(kFailed, found.message);
    if (const int status = edit(page, item); status != kOk)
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
    const auto edit = [&](DataList& page, ItemId item) {
        int row = 0;
        if (const EditResult found = FindParameter(page, item, options.param, row); !found.ok())
            return context.Fail(kFailed, found.message);
        // The command line's text is UTF-8; the project holds Latin-1, as the window enters it.
        const auto value = Latin1FromUtf8(options.value, page.log);
        if (!value)
            return context.Fail(kFailed, "the value holds a character the window cannot enter");
        const EditResult result = SetParameter(page, item, row, *value);
        if (!result.ok())
            return context.Fail(kFailed, result.message);
        if (!result.message.empty())
            context.err << "ktpcli: note: " << result.message << "\n";
        if (!page.history.CanUndo()) {
            context.err << "ktpcli: note: '" << options.value
                        << "' is the stored value already; nothing changed\n";
        }
        return kOk;
    };
    return EditProject(context, options.project, options.path, options.output, edit, "");
}

struct ButtonOptions {
    std::string project;
    std::string path;
    std::string output;  // empty: in place
};

// Presses Add (or Remove) with the item selected; a press the window refuses, or could not
// make, leaves the file as it was.
int RunButton(Context& context, const ButtonOptions& options, bool (*press)(DataList&, ItemId)) {
    const auto edit = [press](DataList& page, ItemId item) {
        press(page, item);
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

Runner DefineButton(CLI::App& command, bool (*press)(DataList&, ItemId), const char* footer) {
    auto options = std::make_shared<ButtonOptions>();
    AddItemOptions(command, options->project, options->path);
    AddOutputOption(command, options->output, "OUT.xml");
    command.footer(footer);
    return [options, press](Context& context) { return RunButton(context, *options, press); };
}

}  // namespace

Runner DefineAdd(CLI::App& command) {
    return DefineButton(
        command, AddSubItem,
        "Selects the tree item PATH (as set names it) and presses Add: a numbered sub-item\n"
        "(SVID1, PDO3, ...) is added as its last child with the catalogue's default values.\n"
        "Prints the log and saves to OUT.xml (default: in place). An item that takes no\n"
        "sub-items, or a list already at its limit, leaves the project unchanged and exits 1.");
}

Runner DefineRemove(CLI::App& command) {
    return DefineButton(
        command, RemoveSubItem,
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
