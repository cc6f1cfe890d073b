// SPDX-License-Identifier: Apache-2.0
#include "update/UpdateFiles.h"

#include <algorithm>
#include <cctype>

#include "base/Text.h"
#include "base/TextFile.h"

namespace ktp {

namespace {

constexpr std::string_view kSectionStart = "[Update_File_Start]";
constexpr std::string_view kSectionEnd = "[Update_File_End]";
constexpr std::string_view kFolderKey = "Update Folder: ";
constexpr std::string_view kMainExeKey = "Main Exe: ";

// Tabs pass; every other control character would break the line structure of Download.lst or
// cut the entry short in the updater.
bool HoldsControlCharacters(std::string_view line) {
    return std::any_of(line.begin(), line.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7F;
    });
}

// The updater fetches an entry's file into its own folder; a name that leads anywhere else is
// never passed on.
bool NamesAPath(std::string_view name) {
    return name.find_first_of("/\\:") != std::string_view::npos || name == "." || name == "..";
}

// The update folder is a folder of the update server, below its root ("KTP/2.1"): plain names
// joined by separators, never a root, a drive, "." or "..".
bool FolderLeavesServerRoot(std::string_view folder) {
    if (folder.empty())
        return false;
    if (folder.front() == '/' || folder.front() == '\\' ||
        folder.find(':') != std::string_view::npos)
        return true;
    size_t start = 0;
    while (start <= folder.size()) {
        size_t end = folder.find_first_of("/\\", start);
        if (end == std::string_view::npos)
            end = folder.size();
        const std::string_view part = folder.substr(start, end - start);
        if (part == "." || part == "..")
            return true;
        start = end + 1;
    }
    return false;
}

bool EndsWithListExtension(std::string_view name) {
    if (name.size() <= 4)
        return false;
    std::string tail(name.substr(name.size() - 4));
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return tail == ".lst";
}

void Report(LogSink* log, const std::string& text) {
    if (log)
        log->Append(text);
}

}  // namespace

std::optional<std::string_view> EntryFileName(std::string_view entry) {
    if (entry.empty())
        return std::nullopt;
    // The updater takes an entry without a comma whole as its file: it is checked and shown
    // as one, never passed on unseen.
    const size_t comma = entry.find(',');
    if (comma == 0)
        return std::string_view{};
    return entry.substr(1, comma == std::string_view::npos ? std::string_view::npos : comma - 1);
}

namespace {

std::string TooLargeLine() {
    return Format("Update list is larger than %zu bytes, ignored.\n", kMaxUpdateListBytes);
}

}  // namespace

std::optional<UpdateList> ReadUpdateList(const std::filesystem::path& file, LogSink* log) {
    std::error_code ec;
    const auto size =
        std::filesystem::is_regular_file(file, ec) ? std::filesystem::file_size(file, ec) : 0;
    if (!ec && size > kMaxUpdateListBytes) {
        Report(log, TooLargeLine());
        return std::nullopt;
    }
    const auto bytes = ReadFileBytes(file, kMaxUpdateListBytes);
    if (!bytes) {
        Report(log, "Update list cannot be read.\n");
        return std::nullopt;
    }
    return ParseUpdateList(*bytes, log);
}

std::optional<UpdateList> ParseUpdateList(std::string_view bytes, LogSink* log) {
    if (bytes.size() > kMaxUpdateListBytes) {
        Report(log, TooLargeLine());
        return std::nullopt;
    }
    const std::vector<std::string> lines = SplitLines(bytes);
    UpdateList list;
    bool inSection = false;
    size_t entriesSeen = 0;
    for (size_t index = 0; index < lines.size(); ++index) {
        std::string_view line = lines[index];
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        const size_t number = index + 1;
        if (line.size() > kMaxUpdateListLine) {
            Report(log, Format("Update list line %zu is longer than %zu bytes; the rest of the "
                               "list is ignored.\n",
                               number, kMaxUpdateListLine));
            return list;
        }
        if (HoldsControlCharacters(line)) {
            Report(log, Format("Update list line %zu holds control characters; the rest of the "
                               "list is ignored.\n",
                               number));
            return list;
        }
        if (Contains(line, kFolderKey))
            list.updateFolder = RemoveAll(line, kFolderKey);
        if (Contains(line, kMainExeKey))
            list.mainExe = RemoveAll(line, kMainExeKey);
        // Both go to the updater in Download.lst, which fetches into the working folder: a
        // field that leads elsewhere refuses the whole list.
        if (FolderLeavesServerRoot(list.updateFolder)) {
            Report(log, Format(kFolderPathFormat, number, list.updateFolder.c_str()));
            return std::nullopt;
        }
        if (NamesAPath(list.mainExe)) {
            Report(log, Format(kMainExePathFormat, number, list.mainExe.c_str()));
            return std::nullopt;
        }
        if (Contains(line, kSectionEnd))
            inSection = false;
        if (!line.empty() && inSection) {
            if (++entriesSeen > kMaxUpdateEntries) {
                Report(log, Format("Update list holds more than %zu entries; the rest are "
                                   "ignored.\n",
                                   kMaxUpdateEntries));
                return list;
            }
            const auto name = EntryFileName(line);
            if (name && NamesAPath(*name)) {
                Report(log, Format("Update list line %zu names a path, refused: %.*s\n", number,
                                   static_cast<int>(name->size()), name->data()));
            } else {
                list.entries.emplace_back(line);
            }
        }
        if (Contains(line, kSectionStart))
            inSection = true;
    }
    if (inSection)
        Report(log,
               "Update list has no [Update_File_End] line; its entries run to the end of "
               "the file.\n");
    return list;
}

std::vector<std::string> FindLocalListNames(const std::filesystem::path& workDir) {
    // Every list file of the installation counts, however many there are: a name is only
    // compared, and an update of a list beyond some count would otherwise never be offered.
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(workDir / "Files", ec), end; !ec && it != end;
         it.increment(ec)) {
        std::error_code kindError;
        if (it->is_directory(kindError))
            continue;
        std::string name = it->path().filename().string();
        if (EndsWithListExtension(name))
            names.push_back(std::move(name));
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string UpdaterLinkProblem(const std::filesystem::path& workDir) {
    const auto updater = workDir / kUpdaterName;
    std::error_code ec;
    if (!std::filesystem::is_symlink(updater, ec))
        return {};
    const auto folder = std::filesystem::weakly_canonical(workDir, ec);
    const auto target =
        ec ? std::filesystem::path() : std::filesystem::weakly_canonical(updater, ec);
    const auto relative = target.lexically_relative(folder);
    const bool inside = !ec && !relative.empty() && *relative.begin() != ".." &&
                        std::filesystem::is_regular_file(target, ec);
    return inside ? std::string() : Format(kUpdaterLinkFormat, kUpdaterName.data());
}

std::string DownloadListText(std::string_view updateFolder, std::string_view mainExe,
                             const std::vector<std::string>& entries) {
    std::string text = "Remote_Folder: " + std::string(updateFolder) + "\n";
    text += "Main_Exe: " + std::string(mainExe) + "\n";
    text += std::string(kSectionStart) + "\n";
    for (const std::string& entry : entries)
        text += entry + "\n";
    text += std::string(kSectionEnd) + "\n";
    return text;
}

}  // namespace ktp
