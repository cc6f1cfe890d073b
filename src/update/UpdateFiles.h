// SPDX-License-Identifier: Apache-2.0
// The files the tool and the updater program exchange in the working folder, and the reading
// of the updater's answer. Names and texts are those the updater expects, byte for byte.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Log.h"

namespace ktp {

inline constexpr std::string_view kUpdaterName = "KTPTool_Updater.exe";
inline constexpr std::string_view kNewUpdaterName = "NEW_KTPTool_Updater.exe";
inline constexpr std::string_view kUpdateIniName = "Update.ini";
inline constexpr std::string_view kFinalListName = "Final.lst";
inline constexpr std::string_view kErrorListName = "Error.lst";
inline constexpr std::string_view kNoNeedUpdateListName = "NoNeedUpdate.lst";
inline constexpr std::string_view kDownloadListName = "Download.lst";

// The request; each "\n" is written as CR LF.
inline constexpr std::string_view kUpdateIniText =
    "Main_Exe: KTP52xx_6190_Family Custom_Configuration_Tool.exe\n"
    "Remote_Folder: Caravel\n"
    "Remote_IniFile: Update.list\n";

// An answer lists a few dozen files at most; anything beyond these limits is not an answer of
// the updater, so the list is cut there (with a log line) rather than trusted.
inline constexpr size_t kMaxUpdateListBytes = 1u << 20;
inline constexpr size_t kMaxUpdateListLine = 4096;
inline constexpr size_t kMaxUpdateEntries = 30;

// Final.lst as read: the two header texts and the entry lines of its file section, in file
// order, each without its line end.
struct UpdateList {
    std::string updateFolder;
    std::string mainExe;
    std::vector<std::string> entries;
};

// Reads Final.lst. Lines end at LF, a CR before it is dropped. Entries that cannot be passed on
// safely are refused and reported to `log` (null: quietly): an update folder or main program
// that names a path outside refuses the whole list (nullopt); lines longer than
// kMaxUpdateListLine or holding control characters end the reading, entries whose file name is
// a path are dropped, and only the first kMaxUpdateEntries entries are looked at. nullopt when
// the file cannot be read or is larger than kMaxUpdateListBytes.
std::optional<UpdateList> ReadUpdateList(const std::filesystem::path& file, LogSink* log);
// The same over the bytes of Final.lst.
std::optional<UpdateList> ParseUpdateList(std::string_view bytes, LogSink* log);

// The refusals of an update folder or main program that leads outside (line number, field).
inline constexpr const char* kFolderPathFormat =
    "Update list line %zu names a folder outside the update folder, refused: %s\n";
inline constexpr const char* kMainExePathFormat =
    "Update list line %zu names a path as the main program, refused: %s\n";

// Empty when KTPTool_Updater.exe of `workDir` may be started; else the log line that refuses
// it: a link is started only when it leads to a file inside the working folder, as a new
// updater that is a link is never copied in.
inline constexpr const char* kUpdaterLinkFormat =
    "%s is a link that leads out of the working folder; it is not started\n";
std::string UpdaterLinkProblem(const std::filesystem::path& workDir);

// The file an entry names: from its second character up to its first comma, or to its end
// when it has no comma. nullopt only for an empty entry.
std::optional<std::string_view> EntryFileName(std::string_view entry);

// The names of the list files in Files/ (not folders, longer than four characters, ending in
// ".lst" in any letter case), in their own letter case, sorted.
std::vector<std::string> FindLocalListNames(const std::filesystem::path& workDir);

// Download.lst before the text-mode conversion.
std::string DownloadListText(std::string_view updateFolder, std::string_view mainExe,
                             const std::vector<std::string>& entries);

}  // namespace ktp
