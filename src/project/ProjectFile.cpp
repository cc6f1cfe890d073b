// SPDX-License-Identifier: Apache-2.0
#include "project/ProjectFile.h"

#include <algorithm>
#include <vector>

#include "base/InputLimits.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "config/Catalogue.h"
#include "config/ParameterList.h"
#include "config/ValueEntry.h"
#include "project/ChipModels.h"
#include "project/EntryLine.h"

namespace ktp {

namespace {

// Slots 2 to 254 hold values.
constexpr int kMaxValues = kTableRows - 2;

// A value count as the project file and the generator read it: a decimal text, negative
// numbers counting as such.
int64_t SignedCount(std::string_view text) {
    return static_cast<int32_t>(ReadDec(text));
}

ItemId InsertRoot(DataList& page, const ModelRegistry& models) {
    page.rootItem =
        page.tree.InsertLast(kNoItem, models.Of(page.chip.number).name, page.commandCounter);
    ++page.commandCounter;
    return page.rootItem;
}

// Project files are written with "\r\r\n"; an editor elsewhere leaves LF, CR LF or CR alone,
// sometimes mixed in one file. No entry keeps a CR (the entry parsers remove every one), so
// every CR and every LF ends a line here, and the empty lines this leaves reach no parser.
template <typename Visit>
void ForEachProjectLine(std::string_view text, Visit&& visit) {
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        visit(text.substr(start, end - start));
        start = end + 1;
    }
}

// A marker's own line: "[NAME]", with blanks or tabs around it and a byte order mark before
// it as editors elsewhere leave them.
bool IsMarkerLine(std::string_view line, std::string_view marker) {
    std::string text = Trimmed(line);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        text = Trimmed(text.substr(3));
    return text.size() == marker.size() + 2 && text.front() == '[' && text.back() == ']' &&
           text.compare(1, marker.size(), marker) == 0;
}
// A line as a log line shows it: printable ASCII, cut after 60 characters.
std::string ShownLine(std::string_view line) {
    constexpr size_t kShown = 60;
    std::string out;
    for (const char c : line.substr(0, kShown))
        out += c >= ' ' && c < 0x7F ? c : '?';
    return line.size() > kShown ? out + "..." : out;
}

// The model that a project entry's number text names, as the reader reads the number.
const ChipModel* ModelOfNumberText(const ModelRegistry& models, std::string_view numberText) {
    const uint32_t number = ReadDec(numberText);
    return number < models.Models().size() ? models.ByNumber(static_cast<int>(number)) : nullptr;
}

// The reader's walk over the three sections: each non-empty line inside a section goes to that
// section's parser, in the order the markers are tested.
template <typename Project, typename Command, typename Data>
void WalkSections(std::string_view text, Project&& onProject, Command&& onCommand, Data&& onData) {
    bool project = false, command = false, data = false;
    ForEachProjectLine(text, [&](std::string_view line) {
        // A marker's own line is no entry, also inside a section left open before it: it would
        // come back as a command or value named after the marker.
        const bool entry =
            !line.empty() &&
            std::none_of(std::begin(kProjectSectionMarkers), std::end(kProjectSectionMarkers),
                         [&](std::string_view m) { return IsMarkerLine(line, m); });
        if (HasMarker(line, "PROJECT_LIST_END"))
            project = false;
        if (entry && project)
            onProject(line);
        if (HasMarker(line, "PROJECT_LIST_START"))
            project = true;
        if (HasMarker(line, "COMMAND_LIST_END"))
            command = false;
        if (entry && command)
            onCommand(line);
        if (HasMarker(line, "COMMAND_LIST_START"))
            command = true;
        if (HasMarker(line, "DATA_VALUE_END"))
            data = false;
        if (entry && data)
            onData(line);
        if (HasMarker(line, "DATA_VALUE_START"))
            data = true;
    });
}

// Why the bytes are no project that opens whole, or an empty text. A file is refused before
// the page is touched, so that a wrong file never replaces the open project and a project that
// would load only in part is never opened (and so never saved cut short).
std::string ProjectRefusal(std::string_view text, const std::filesystem::path& name,
                           const ModelRegistry& models) {
    std::string refusal = NulByteLine(text, FullPath(name));
    if (!refusal.empty())
        return refusal;
    // A marker's name where the reader takes it for the marker, beside other text; or anywhere
    // in an entry as the entry reads it, braces dropped ("[A{B]" reads "[AB]"), since the saved
    // entry would be read as the marker.
    const auto markerIn = [&](std::string_view line, bool entry) {
        const std::string read = entry ? RemoveAll(RemoveAll(line, "{"), "}") : std::string();
        for (const std::string_view marker : kProjectSectionMarkers) {
            const bool found = entry ? Contains(read, marker) : HasMarker(line, marker);
            if (refusal.empty() && found && !IsMarkerLine(line, marker)) {
                refusal = Format(kMarkerInEntryFormat, FullPath(name).c_str(),
                                 std::string(marker).c_str(), ShownLine(line).c_str());
            }
        }
    };
    ForEachProjectLine(text, [&](std::string_view line) { markerIn(line, false); });
    if (!refusal.empty())
        return refusal;
    int projectEntries = 0;
    int commandRecords = 0;
    WalkSections(
        text,
        [&](std::string_view line) {
            ++projectEntries;
            markerIn(line, true);
            if (!refusal.empty())
                return;
            const auto fields = SplitEntryLine(line);
            const std::string& chip = EntryField(fields, 0);
            const std::string numberText = RemoveBlanks(EntryField(fields, 1));
            const ChipModel* named = models.ByName(chip);
            const ChipModel* numbered = ModelOfNumberText(models, numberText);
            // A model listed by its name alone takes the number after the lists beside it, so
            // its files may carry another: its name decides. The built-in models' numbers never
            // change, so which of two of them that disagree is meant, nobody can tell; an
            // unknown name beside a built-in model's number is repaired by the parser.
            if (named && !named->builtIn)
                return;
            if (!numbered) {
                refusal = Format(kUnknownModelFormat, FullPath(name).c_str(), numberText.c_str());
            } else if (named && named != numbered) {
                refusal = Format(kChipMismatchFormat, FullPath(name).c_str(), chip.c_str(),
                                 numberText.c_str(), numbered->name.c_str());
            } else if (!named && !numbered->builtIn) {
                refusal = Format(kUnknownChipFormat, FullPath(name).c_str(), chip.c_str());
            }
        },
        [&](std::string_view line) {
            markerIn(line, true);
            // Levels other than 0 and 1 take no record (AddCommand).
            if (ReadDec(EntryField(SplitEntryLine(line), 3)) <= 1)
                ++commandRecords;
        },
        [&](std::string_view line) { markerIn(line, true); });
    if (!refusal.empty())
        return refusal;
    if (projectEntries == 0 && commandRecords == 0)
        return Format(kNotAProjectFormat, FullPath(name).c_str());
    // Each project entry takes a record for its root; commands without one get a root too.
    const int records = std::max(projectEntries, 1) + commandRecords;
    if (records > kTableRows)
        return Format(kTooManyRecordsFormat, FullPath(name).c_str(), records, kTableRows);
    return {};
}

}  // namespace

std::string CaptionOf(const std::filesystem::path& path) {
    return path.filename().string().substr(0, 29);
}

std::string TabText(const DataList& page) {
    return page.view.configurationTabCaption + (page.history.Dirty(page) ? " *" : "");
}

std::string UnsavedQuestion(const DataList& page) {
    const std::string name = page.projectFile.empty() ? page.view.configurationTabCaption
                                                      : page.projectFile.filename().string();
    return "The project \"" + name + "\" has unsaved changes.\nDo you want to save them?";
}

std::string ReplaceQuestion(const std::filesystem::path& path) {
    return "\"" + path.filename().string() + "\" already exists.\nDo you want to replace it?";
}

bool AddCommand(DataList& page, std::string_view name, std::string_view identifier,
                std::string_view subIndex, std::string_view level, std::string_view mask,
                std::string_view seed) {
    const uint32_t levelNumber = ReadDec(level);
    if (levelNumber > 1)
        return true;  // no item, no index: the next command takes this record
    if (CommandTableFull(page)) {
        page.AppendLog(kTableFullMessage);
        return false;
    }
    CommandRecord record;
    record.fields = {std::string(name),  std::string(identifier), std::string(subIndex),
                     std::string(level), std::string(mask),       std::string(seed)};
    page.commands.Set(page.commandCounter, std::move(record));

    ItemId parent = page.rootItem;
    // A level-1 item before any level-0 command hangs from the root rather than nowhere.
    if (levelNumber == 1 && page.tree.Valid(page.lastGroupItem))
        parent = page.lastGroupItem;
    const ItemId item = page.tree.InsertLast(page.tree.Valid(parent) ? parent : kNoItem,
                                             std::string(name), page.commandCounter);
    if (levelNumber == 0)
        page.lastGroupItem = item;
    ++page.commandCounter;
    return true;
}

Result SaveProject(DataList& page, SaveMode mode, const std::filesystem::path& path) {
    page.CommandOrder.clear();
    const int total = page.tree.Count();
    if (total == 0)
        return page.Fail(ResultCode::kNothing, "No any command for store!\r\n");
    if (mode == kSaveFile && path.empty())
        return {ResultCode::kNothing, ""};

    std::string text;
    text += "[PROJECT_LIST_START]\n";
    // The number decides the model (the tree, the catalogue, the generator); a name that says
    // another model would make the file one that is refused when it is opened again.
    const ModelRegistry models = ModelsOf(page);
    const ChipModel* named = models.ByName(page.chip.name);
    const std::string chipName = named && named->number == page.chip.number
                                     ? page.chip.name
                                     : models.Of(page.chip.number).name;
    text += Format("{%s, %d}\n", chipName.c_str(), page.chip.number);
    text += "[PROJECT_LIST_END]\n\n[COMMAND_LIST_START]\n";

    const ItemId root = page.tree.FirstRoot();
    for (ItemId item : page.tree.PreOrder(root)) {
        const int index = page.tree.Data(item);
        page.CommandOrder.push_back(static_cast<uint8_t>(index));
        if (item == root)
            continue;
        const auto& f = page.commands.Get(index).fields;
        text += Format("{%s,%s,%s,%s,%s,%s}\n", f[0].c_str(), f[1].c_str(), f[2].c_str(),
                       f[3].c_str(), f[4].c_str(), f[5].c_str());
    }
    if (mode == kSaveListOnly)
        return {};

    text += "[COMMAND_LIST_END]\n\n[DATA_VALUE_START]\n";
    // Positions past CommandOrder belong to further top-level items, which are not saved.
    const int positions = std::min(total, static_cast<int>(page.CommandOrder.size()));
    for (int i = 0; i < positions; ++i) {
        const int row = page.CommandOrder[static_cast<size_t>(i)];
        const std::string& countText = page.values.Get(row, 1);
        const int64_t count = std::min<int64_t>(SignedCount(countText), kMaxValues);
        if (count <= 0)
            continue;
        text += "{" + std::to_string(i) + "," + countText;
        for (int slot = 2; slot <= count + 1; ++slot)
            text += "," + page.values.Get(row, slot);
        text += "}\n";
    }
    text += "[DATA_VALUE_END]\n";

    // Lines end in "\r\n" here; the text-mode writer turns each into "\r\r\n".
    std::string error;
    std::string note;
    if (!WriteTextFile(path, ReplaceAll(text, "\n", "\r\n"), &error, {.note = &note})) {
        return page.Fail(ResultCode::kWriteFailed, "Failed to save project to file:\r\n" +
                                                       FullPath(path) + "\r\n" + error + "\r\n");
    }
    page.view.configurationTabCaption = CaptionOf(path);
    page.projectFile = path;
    page.projectStamp = StampOf(path);
    page.history.MarkSaved(page);
    page.AppendLog("Save project to file:\r\n" + FullPath(path) + "\r\n");
    if (!note.empty())
        page.AppendLog(note + "\r\n");
    return {};
}

void ParseProjectEntry(DataList& page, const ModelRegistry& models, std::string_view line) {
    const auto fields = SplitEntryLine(line);
    page.chip.name = EntryField(fields, 0);
    page.chip.number = static_cast<int>(ReadDec(RemoveBlanks(EntryField(fields, 1))));
    const ChipModel* named = models.ByName(page.chip.name);
    if (named && !named->builtIn) {
        page.chip.number = named->number;  // the name decides (see ProjectRefusal)
    } else if (!named) {
        // The tree, the catalogue and the generator follow the number; the name says the same.
        const std::string model = models.Of(page.chip.number).name;
        page.AppendLog(Format(kChipNameRepairedFormat, page.chip.name.c_str(), model.c_str()));
        page.chip.name = model;
    }
    if (CommandTableFull(page)) {
        page.AppendLog(kTableFullMessage);
        return;
    }
    InsertRoot(page, models);
}

void ParseCommandEntry(DataList& page, const ModelRegistry& models, std::string_view line) {
    if (!page.tree.Valid(page.rootItem)) {
        // A file without a project entry: its commands get a root for the current chip.
        const std::string model = models.Of(page.chip.number).name;
        page.AppendLog(Format("Project entry missing, project opened as %s\r\n", model.c_str()));
        page.chip.name = model;
        InsertRoot(page, models);
    }
    const auto f = SplitEntryLine(line);
    AddCommand(page, EntryField(f, 0), EntryField(f, 1), EntryField(f, 2), EntryField(f, 3),
               EntryField(f, 4), EntryField(f, 5));
}

void ParseValueEntry(DataList& page, std::string_view line) {
    const auto fields = SplitEntryLine(line);
    const std::string rowText = RemoveBlanks(EntryField(fields, 0));
    const std::string countText = RemoveBlanks(EntryField(fields, 1));
    const uint32_t row = ReadDec(rowText);
    const int64_t count = SignedCount(countText);
    if (count < 0)
        return;
    if (row >= static_cast<uint32_t>(kTableRows) || count > kMaxValues) {
        page.AppendLog(Format("Value entry out of range (row %s, count %s), ignored\r\n",
                              rowText.c_str(), countText.c_str()));
        return;
    }
    const int r = static_cast<int>(row);
    page.values.Set(r, 1, countText);
    for (int k = 1; k <= count; ++k) {
        page.values.Set(r, 1 + k, EntryField(fields, static_cast<size_t>(1 + k)));
    }
}

Result ParseProject(DataList& page, std::string_view text, const std::filesystem::path& name) {
    const ModelRegistry models = ModelsOf(page);
    const std::string refusal = ProjectRefusal(text, name, models);
    if (!refusal.empty())
        return page.Fail(ResultCode::kNotValid, refusal + "\r\n");
    PageClear(page);
    page.rootItem = kNoItem;
    page.lastGroupItem = kNoItem;
    {
        RepeatLimit limit(page);
        WalkSections(
            text, [&](std::string_view line) { ParseProjectEntry(page, models, line); },
            [&](std::string_view line) { ParseCommandEntry(page, models, line); },
            [&](std::string_view line) { ParseValueEntry(page, line); });
    }
    page.view.configurationTabCaption = CaptionOf(name);
    if (page.tree.HasChildren(page.rootItem))
        page.tree.Expand(page.rootItem);
    LoadSegmentData(page, models.Of(page.chip.number).listFile);
    page.view.currentPage = ViewState::kConfigurationPage;
    page.projectFile = name;
    page.history.Reset(page, true);
    return {};
}

bool ProjectChangedOnDisk(const DataList& page, const std::filesystem::path& path) {
    if (page.projectFile.empty() || path.empty())
        return false;
    std::error_code ec;
    const bool same = FullPath(path) == FullPath(page.projectFile) ||
                      std::filesystem::equivalent(path, page.projectFile, ec);
    return same && StampOf(path) != page.projectStamp;
}

std::string ChangedOnDiskQuestion(const std::filesystem::path& path) {
    return FullPath(path) +
           "\nwas changed on disk by another program since it was opened or saved here.\n"
           "Save anyway, and lose the other change?";
}

std::string ChangedOnDiskNotSavedLine(const std::filesystem::path& path) {
    return "Project not saved: " + FullPath(path) + " was changed on disk by another program\r\n";
}

Result OpenProject(DataList& page, const std::filesystem::path& path) {
    if (path.empty())
        return {ResultCode::kNothing, ""};
    // Taken before the read: a change during the read then counts as a change, never the
    // other way round.
    const FileStamp stamp = StampOf(path);
    const FileContent content = ReadFileWithin(path, kMaxProjectBytes);
    if (content) {
        Result read = ParseProject(page, content.bytes, path);
        page.projectStamp = stamp;
        return read;
    }
    // A file that is not read leaves the open project as it was.
    if (content.status == FileContent::kTooLarge)
        return page.Fail(ResultCode::kTooLarge, content.why + "\r\n");
    if (content.status == FileContent::kMissing)  // a recent entry or an argument
        return page.Fail(ResultCode::kMissing, "Cannot read project file:\r\n" + FullPath(path) +
                                                   "\r\n" + std::string(kFileNotFound) + "\r\n");
    return page.Fail(ResultCode::kUnreadable,
                     "Cannot read project file:\r\n" + FullPath(path) + "\r\n");
}

}  // namespace ktp
