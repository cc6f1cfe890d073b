// SPDX-License-Identifier: Apache-2.0
// ktpcli new, ktpcli show: create a project from a model's default list, print a project.
#include <algorithm>
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "cli/JsonOutput.h"
#include "config/ParameterList.h"
#include "config/ParameterValue.h"
#include "project/ChipModels.h"
#include "project/ProjectDialog.h"
#include "project/ProjectFile.h"
#include "state/DataList.h"

namespace ktp::cli {

namespace {

// Splits on every comma and keeps each piece as it stands, with no trimming and with empty pieces
// kept. For example, "A,,B" gives "A", "", "B", and "" gives one empty name. On the last piece
// `comma` is npos, so substr takes the rest of the string.
std::vector<std::string> SplitNames(const std::string& list) {
    std::vector<std::string> names;
    size_t start = 0;
    while (true) {
        const size_t comma = list.find(',', start);
        names.push_back(list.substr(start, comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return names;
}

// `commands` is optional, so an absent --commands can be told apart from one given as an empty
// text. RunNew needs either it or `all`.
struct NewOptions {
    std::string model;
    std::optional<std::string> commands;
    bool all = false;
    std::string output;
};

// Both --all and --commands may be given. Every supported row is then added first, followed by the
// named ones.
int RunNew(Context& context, const NewOptions& options) {
    if (!options.commands && !options.all) {
        return context.Fail(
            kUsage,
            "usage: ktpcli new --model MODEL (--commands \"NAME,...\" | --all) -o PROJECT.xml");
    }
    // KnownModel prints its own refusal, so only the status is returned here.
    const auto model = KnownModel(context, options.model);
    if (!model)
        return kFailed;

    DataList page(context.log, context.workDir, context.dataDir);
    ProjectDialogState state;
    ProjectDialog dialog(page, state);
    // The model is chosen straight away: listing the first model first, as opening the dialog
    // does, would only report a missing list of a model nobody asked for.
    dialog.ModelChange(model->number);
    // The rows the chosen model's default list offers, in list order. The positions collected
    // below index this vector.
    const auto& supported = dialog.supportedRows();
    if (supported.empty()) {
        return context.Fail(kFailed, "the default list of " + options.model + " (Files/" +
                                         model->listFile + ") offers no command; see the log");
    }
    // Positions are collected before any is added. A bad name therefore fails the command before
    // the dialog has added anything.
    std::vector<int> positions;
    if (options.all) {
        for (size_t i = 0; i < supported.size(); ++i)
            positions.push_back(static_cast<int>(i));
    }
    if (options.commands) {
        for (const std::string& name : SplitNames(*options.commands)) {
            // The match is exact and case-sensitive. When a name occurs more than once in the
            // list, the first row wins.
            const auto it = std::find(supported.begin(), supported.end(), name);
            if (it == supported.end()) {
                return context.Fail(
                    kFailed, "'" + name + "' is not a supported command of " + options.model);
            }
            positions.push_back(static_cast<int>(it - supported.begin()));
        }
    }
    // Each name is a row of the selected list, in the order given.
    for (int position : positions) {
        // Each position is selected on its own and then added. A name given twice therefore adds
        // its row twice.
        dialog.RecordSupportedSelection({position});
        dialog.Add();
    }
    // Create's refusal is reported as "no command selected". The file is then not written.
    if (!dialog.Create())
        return context.Fail(kFailed, "no command selected");
    // The output name is taken from the working folder, as every command-line file is.
    if (!SaveProject(page, kSaveFile, context.File(options.output))) {
        return context.Fail(kFailed,
                            "cannot write '" + context.File(options.output).string() + "'");
    }
    return kOk;
}

// Prints one line per tree item, indented two spaces per level of depth, followed by its record
// index. For example, an item at depth 2 gets 4 spaces.
void PrintProject(const DataList& page, std::ostream& out) {
    out << "Chip: " << page.chip.name << " (model number " << page.chip.number << ")\n";
    for (ItemId item : page.tree.AllItems()) {
        const std::string indent(static_cast<size_t>(page.tree.Depth(item)) * 2, ' ');
        out << indent << page.tree.Text(item) << "  [" << page.tree.Data(item) << "]\n";
        // The root is a chip line with no parameters of its own, so only its line is printed.
        if (item == page.rootItem)
            continue;
        // Each parameter sits four spaces deeper than its item, as name = the text the parameter
        // list shows.
        for (const CommandParameter& parameter : CommandParameters(page, item))
            out << indent << "    " << parameter.row.parameter << " = " << parameter.value.text
                << "\n";
    }
}

struct ShowOptions {
    std::string project;
    bool json = false;
};

int Show(Context& context, const ShowOptions& options) {
    const std::string& project = options.project;
    DataList page(context.log, context.workDir, context.dataDir);
    // The open's Result goes to Fail. Under --json the error object then carries its code and
    // logged text.
    if (const Result opened = OpenProjectArgument(page, context.File(project)); !opened)
        return context.Fail(kFailed, "cannot read project file '" + project + "'", options.json,
                            opened);
    if (options.json)
        context.out << DumpJson(ProjectJson(page));
    else
        PrintProject(page, context.out);
    return kOk;
}

// With --json, WithJsonOutput sends the log to the error output, so the output holds the JSON
// alone.
int RunShow(Context& context, const ShowOptions& options) {
    return WithJsonOutput(context, options.json, [&](Context& run) { return Show(run, options); });
}

}  // namespace

Runner DefineNew(CLI::App& command) {
    // The options live in a shared_ptr. CLI11 binds to their members, and the returned runner
    // keeps them alive after DefineNew returns.
    auto options = std::make_shared<NewOptions>();
    command.add_option("--model", options->model, ModelRegistry::BuiltIn().NamesText())
        ->type_name("MODEL")
        ->required();
    command.add_option("--commands", options->commands, "the supported commands to add, in order")
        ->type_name("\"NAME,NAME,...\"");
    command.add_flag("--all", options->all, "add every supported command");
    AddOutputOption(command, options->output, "PROJECT.xml")->required();
    command.footer(
        "Creates a project for MODEL from Files/default<model>.lst with the named supported\n"
        "commands in that order (a name given twice adds the command twice), or with all of\n"
        "them, each with its sub-items and default values, and saves it to PROJECT.xml.");
    // The runner reads the values that parsing filled into the shared options.
    return [options](Context& context) { return RunNew(context, *options); };
}

Runner DefineShow(CLI::App& command) {
    auto options = std::make_shared<ShowOptions>();
    // FileName refuses an empty name, which would name the working folder itself.
    command.add_option("PROJECT.xml", options->project, "the project file")
        ->required()
        ->check(FileName());
    command.add_flag("--json", options->json, "print the tree as JSON, for scripts");
    command.footer(
        "Opens the project and prints its command tree (indented by depth, each item with its\n"
        "record index) and every command's parameters with their values as the parameter list\n"
        "shows them; an option index that names no option as \"3 (not in the list)\". With\n"
        "--json: an object with \"chip\", \"modelNumber\" and \"items\", each item with \"path\",\n"
        "\"text\", \"index\", \"depth\" and \"parameters\" (name, kind, value as a number in its\n"
        "unit or the option index, unit, text, stored text, the option's label and the\n"
        "catalogue's help text); docs/json-output.md describes every key.");
    return [options](Context& context) { return RunShow(context, *options); };
}

}  // namespace ktp::cli
