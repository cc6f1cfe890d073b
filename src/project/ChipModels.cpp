// SPDX-License-Identifier: Apache-2.0
#include "project/ChipModels.h"

#include <algorithm>
#include <system_error>

#include "base/InputLimits.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "config/ParameterList.h"
#include "project/EntryLine.h"
#include "state/RecordTable.h"

namespace ktp {

namespace {

ChipModel MakeModel(int number, std::string name, std::string listFile, ProductKind kind,
                    bool builtIn) {
    return {.number = number,
            .name = std::move(name),
            .listFile = std::move(listFile),
            .kind = kind,
            .kindText = KindText(kind),
            .vifProductType = kind == ProductKind::kCablePlug ? 1u : 0u,
            .builtIn = builtIn};
}

bool IsNameCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_';
}

// The identifier and sub-index of every command of the list's command section, as the Project
// dialog reads that section (levels above 1 make no command). The section stands at the top of
// a list; the segment data after it, most of the list, is not walked line by line, since the
// models are read again each time they are asked for.
std::vector<std::pair<int, int>> ListedCommands(std::string_view listText) {
    std::vector<std::pair<int, int>> commands;
    bool inSection = false;
    bool ended = false;
    for (size_t start = 0; start < listText.size() && !ended;) {
        size_t end = listText.find('\n', start);
        if (end == std::string_view::npos)
            end = listText.size();
        const std::string_view line = listText.substr(start, end - start);
        start = end + 1;
        if (HasMarker(line, "COMMAND_LIST_END")) {
            // The Project dialog would read on from a later start marker.
            ended = inSection && listText.find("COMMAND_LIST_START", start) == std::string::npos;
            inSection = false;
        }
        if (!line.empty() && inSection) {
            const auto fields = SplitEntryLine(line);
            CommandRecord record;
            for (size_t i = 0; i < record.fields.size(); ++i)
                record.fields[i] = EntryField(fields, i);
            if (ReadDec(record.level()) <= 1)
                commands.emplace_back(RecordIdentifier(record), RecordSubIndex(record));
        }
        if (HasMarker(line, "COMMAND_LIST_START"))
            inSection = true;
    }
    return commands;
}

bool IsDefaultList(const std::string& fileName) {
    return fileName.size() >= 11 && fileName.starts_with("default") && fileName.ends_with(".lst");
}

// The default lists of the folder, by file name; none when the folder cannot be listed (the
// readers of the lists say so when a list is asked for).
std::vector<std::string> DefaultListsIn(const std::filesystem::path& files) {
    std::vector<std::string> names;
    std::error_code ec;
    std::filesystem::directory_iterator it(files, ec);
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        std::string name = it->path().filename().string();
        if (IsDefaultList(name) && it->is_regular_file(typeError))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A list beside the built-in models' lists that names a model of its own.
struct FurtherList {
    std::string file;
    std::string name;
    ProductKind kind;
};

}  // namespace

std::string_view KindText(ProductKind kind) {
    switch (kind) {
        case ProductKind::kPort:
            return "a source or dual-role port";
        case ProductKind::kAdapter:
            return "an alternate mode adapter";
        case ProductKind::kCablePlug:
            return "a cable plug";
        case ProductKind::kSinkPort:
            return "a sink port";
    }
    return "a source or dual-role port";
}

std::optional<std::string> ModelNameOfList(std::string_view listText) {
    std::string_view line = listText.substr(0, listText.find('\n'));
    if (line.starts_with("\xEF\xBB\xBF"))
        line.remove_prefix(3);
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > kMaxModelName)
        return std::nullopt;
    const std::string_view name = line.substr(0, colon);
    if (!std::all_of(name.begin(), name.end(), IsNameCharacter))
        return std::nullopt;
    return std::string(name);
}

std::optional<ProductKind> ProductKindOfList(std::string_view listText) {
    const auto commands = ListedCommands(listText);
    if (commands.empty())
        return std::nullopt;
    const auto has = [&](uint32_t identifier, std::optional<uint32_t> subIndex = std::nullopt) {
        return std::any_of(commands.begin(), commands.end(), [&](const auto& command) {
            return command.first == static_cast<int>(identifier) &&
                   (!subIndex || command.second == static_cast<int>(*subIndex));
        });
    };
    if (has(record::kCableIdentity) || has(record::kCableIdentityPd2))
        return ProductKind::kCablePlug;
    if (has(record::kSourcePdos))
        return ProductKind::kPort;
    // An adapter draws its power as a sink too: what makes it one is the AMA VDO its identity
    // answers with.
    if (has(record::kIdentity, record::kAmaVdo))
        return ProductKind::kAdapter;
    if (has(record::kSinkPdos))
        return ProductKind::kSinkPort;
    return ProductKind::kAdapter;
}

const ModelRegistry& ModelRegistry::BuiltIn() {
    static const ModelRegistry builtIn = [] {
        ModelRegistry registry;
        registry.models_ = {
            MakeModel(0, "KTP6190", "default6190.lst", ProductKind::kPort, true),
            MakeModel(1, "KTP5281", "default5281.lst", ProductKind::kAdapter, true),
            MakeModel(2, "KTP5263", "default5263.lst", ProductKind::kCablePlug, true),
            MakeModel(3, "KTP5265", "default5265.lst", ProductKind::kSinkPort, true),
        };
        return registry;
    }();
    return builtIn;
}

const ChipModel* ModelRegistry::ByName(std::string_view name) const {
    for (const ChipModel& model : models_) {
        if (model.name == name)
            return &model;
    }
    return nullptr;
}

const ChipModel* ModelRegistry::ByNumber(int number) const {
    if (number < 0 || number >= static_cast<int>(models_.size()))
        return nullptr;
    return &models_[static_cast<size_t>(number)];
}

const ChipModel& ModelRegistry::Of(int number) const {
    const ChipModel* model = ByNumber(number);
    return model ? *model : models_.front();
}

const ChipModel& ModelRegistry::OfKind(ProductKind kind) const {
    for (const ChipModel& model : models_) {
        if (model.kind == kind)
            return model;
    }
    return models_.front();
}

std::string ModelRegistry::NamesText() const {
    std::string text;
    for (size_t i = 0; i < models_.size(); ++i) {
        if (i > 0)
            text += i + 1 == models_.size() ? " or " : ", ";
        text += models_[i].name;
    }
    return text;
}

ModelRegistry ReadModelRegistry(const std::filesystem::path& dataFolder,
                                std::vector<std::string>* notes) {
    ModelRegistry registry = ModelRegistry::BuiltIn();
    const auto note = [&](std::string line) {
        if (notes)
            notes->push_back(std::move(line));
    };
    const std::filesystem::path files = InWorkDir(dataFolder, "Files");
    std::vector<FurtherList> further;
    for (const std::string& file : DefaultListsIn(files)) {
        const auto builtIn = std::find_if(registry.models_.begin(), registry.models_.end(),
                                          [&](const ChipModel& m) { return m.listFile == file; });
        const bool own = builtIn != registry.models_.end();
        // A built-in model's list that cannot be read is said when the model is used, as it
        // always was; the model keeps its built-in facts meanwhile.
        FileContent content = ReadFileWithin(files / file, kMaxProjectBytes);
        std::string why = content ? NulByteLine(content.bytes, FullPath(files / file))
                          : content.status == FileContent::kUnreadable ? "it cannot be read"
                                                                       : content.why;
        if (!why.empty()) {
            if (!own)
                note(Format(kListNoModelFormat, file.c_str(), why.c_str()));
            continue;
        }
        const auto name = ModelNameOfList(content.bytes);
        const auto kind = ProductKindOfList(content.bytes);
        if (own) {
            // A first line that names no model (a list written for a test, an old list) leaves
            // the model as it was built.
            if (name && *name == builtIn->name && kind) {
                *builtIn = MakeModel(builtIn->number, builtIn->name, file, *kind, true);
            } else if (name && *name != builtIn->name) {
                note(Format(kListNamesOtherFormat, file.c_str(), name->c_str(),
                            builtIn->name.c_str(), builtIn->name.c_str()));
            }
            continue;
        }
        if (!name) {
            note(Format(kListNoModelFormat, file.c_str(),
                        "its first line does not name one (NAME: description)"));
        } else if (!kind) {
            note(Format(kListNoModelFormat, file.c_str(), "its command section holds no command"));
        } else {
            further.push_back({file, *name, *kind});
        }
    }
    // Each name once: a built-in model is known by its own list, and of two further lists that
    // name one model the first by file name counts.
    std::vector<FurtherList> added;
    for (FurtherList& list : further) {
        const ChipModel* known = registry.ByName(list.name);
        const auto before = std::find_if(added.begin(), added.end(),
                                         [&](const FurtherList& a) { return a.name == list.name; });
        if (known || before != added.end()) {
            const std::string& owner = known ? known->listFile : before->file;
            note(Format(
                kListNoModelFormat, list.file.c_str(),
                Format("it names %s, whose list is Files/%s", list.name.c_str(), owner.c_str())
                    .c_str()));
            continue;
        }
        added.push_back(std::move(list));
    }
    // Numbered after the built-in four in the order of their names, so that a model's number
    // does not depend on how its list file is named.
    std::sort(added.begin(), added.end(),
              [](const FurtherList& a, const FurtherList& b) { return a.name < b.name; });
    for (FurtherList& list : added) {
        const int number = static_cast<int>(registry.models_.size());
        registry.models_.push_back(
            MakeModel(number, std::move(list.name), std::move(list.file), list.kind, false));
    }
    return registry;
}

ModelRegistry ModelsOf(const DataList& page, std::vector<std::string>* notes) {
    return ReadModelRegistry(page.dataDir, notes);
}

std::optional<int> ModelNumber(std::string_view name) {
    const ChipModel* model = ModelRegistry::BuiltIn().ByName(name);
    return model ? std::optional<int>(model->number) : std::nullopt;
}

}  // namespace ktp
