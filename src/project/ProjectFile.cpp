// SPDX-License-Identifier: Apache-2.0
#include "project/ProjectFile.h"

#include <algorithm>
#include <vector>

#include "base/InputLimits.h"
#include "base/Text.h"
#include "base/TextFile.h"
#include "config/Catalogue.h"
#include "config/ParameterList.h"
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

ItemId InsertRoot(DataList& page) {
    const int number = page.chip.number;
    page.rootItem =
        page.tree.InsertLast(kNoItem, std::string(ModelName(number)), page.commandCounter);
    ++page.commandCounter;
    return page.rootItem;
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

bool SaveProject(DataList& page, SaveMode mode, const std::filesystem::path& path) {
    page.CommandOrder.clear();
    const int total = page.tree.Count();
    if (total == 0) {
        page.AppendLog("No any command for store!\r\n");
        return false;
    }
    if (mode == kSaveFile && path.empty())
        return false;

    std::string text;
    text += "[PROJECT_LIST_START]\n";
    text += Format("{%s, %d}\n", page.chip.name.c_str(), page.chip.number);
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
        return true;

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
        page.AppendLog("Failed to save project to file:\r\n" + FullPath(path) + "\r\n" + error +
                       "\r\n");
        return false;
    }
    page.view.configurationTabCaption = CaptionOf(path);
    page.projectFile = path;
    page.projectStamp = StampOf(path);
    page.history.MarkSaved(page);
    page.AppendLog("Save project to file:\r\n" + FullPath(path) + "\r\n");
    if (!note.empty())
        page.AppendLog(note + "\r\n");
    return true;
}

void ParseProjectEntry(DataList& page, std::string_view line) {
    const auto fields = SplitEntryLine(line);
    page.chip.name = EntryField(fields, 0);
    page.chip.number = static_cast<int>(ReadDec(RemoveBlanks(EntryField(fields, 1))));
    if (CommandTableFull(page)) {
        page.AppendLog(kTableFullMessage);
        return;
    }
    InsertRoot(page);
}

void ParseCommandEntry(DataList& page, std::string_view line) {
    if (!page.tree.Valid(page.rootItem)) {
        // A file without a project entry: its commands get a root for the current chip.
        page.AppendLog(Format("Project entry missing, project opened as %s\r\n",
                              std::string(ModelName(page.chip.number)).c_str()));
        InsertRoot(page);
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

bool ParseProject(DataList& page, std::string_view text, const std::filesystem::path& name) {
    PageClear(page);
    page.rootItem = kNoItem;
    page.lastGroupItem = kNoItem;

    std::string refusal = NulByteLine(text, FullPath(name));
    // Lines end at LF; a file of CR-only line ends would be one long line of which nothing is
    // read, and must not pass for an empty project.
    if (refusal.empty() && text.find('\n') == std::string_view::npos &&
        text.find('\r') != std::string_view::npos)
        refusal = CrOnlyLine(name);
    if (!refusal.empty()) {
        page.AppendLog(refusal + "\r\n");
    } else {
        RepeatLimit limit(page);
        bool project = false, command = false, data = false;
        ForEachLine(text, [&](std::string_view line) {
            if (HasMarker(line, "PROJECT_LIST_END"))
                project = false;
            if (!line.empty() && project)
                ParseProjectEntry(page, line);
            if (HasMarker(line, "PROJECT_LIST_START"))
                project = true;
            if (HasMarker(line, "COMMAND_LIST_END"))
                command = false;
            if (!line.empty() && command)
                ParseCommandEntry(page, line);
            if (HasMarker(line, "COMMAND_LIST_START"))
                command = true;
            if (HasMarker(line, "DATA_VALUE_END"))
                data = false;
            if (!line.empty() && data)
                ParseValueEntry(page, line);
            if (HasMarker(line, "DATA_VALUE_START"))
                data = true;
        });
    }
    page.view.configurationTabCaption = CaptionOf(name);
    if (page.tree.HasChildren(page.rootItem))
        page.tree.Expand(page.rootItem);
    LoadSegmentData(page, DefaultListFile(page.chip.number));
    page.view.currentPage = ViewState::kConfigurationPage;
    page.projectFile = refusal.empty() ? name : std::filesystem::path();
    page.history.Reset(page, true);
    return refusal.empty();
}

std::string CrOnlyLine(const std::filesystem::path& path) {
    return FullPath(path) + " has no line feeds (its lines end in CR alone); nothing was read";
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

bool OpenProject(DataList& page, const std::filesystem::path& path) {
    if (path.empty())
        return false;
    // Taken before the read: a change during the read then counts as a change, never the
    // other way round.
    const FileStamp stamp = StampOf(path);
    const FileContent content = ReadFileWithin(path, kMaxProjectBytes);
    if (content) {
        const bool read = ParseProject(page, content.bytes, path);
        page.projectStamp = stamp;
        return read;
    }
    if (content.status == FileContent::kTooLarge)
        page.AppendLog(content.why + "\r\n");
    else if (content.status == FileContent::kUnreadable)
        page.AppendLog("Cannot read project file:\r\n" + FullPath(path) + "\r\n");
    else if (content.status == FileContent::kMissing)  // a recent entry or an argument
        page.AppendLog("Cannot read project file:\r\n" + FullPath(path) + "\r\n" +
                       std::string(kFileNotFound) + "\r\n");
    // A file that is not read still leaves the page cleared, named and with its catalogue, as
    // an empty project, which is not saved over the file that could not be read.
    ParseProject(page, {}, path);
    page.projectFile.clear();
    return false;
}

}  // namespace ktp
