// SPDX-License-Identifier: Apache-2.0
// The editor state: the Configuration page without its widgets. Tables, tree, command
// counter, current command, parameter rows, edit context, generator state, output lines and
// device state live here, in one object owned by the page in the GUI and by the command in
// the CLI. Operations on it are free functions of the modules (config, project, generate,
// device), each reporting through `log`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/FileLock.h"
#include "base/Log.h"
#include "base/RepeatLimitedLog.h"
#include "base/Result.h"
#include "state/CommandTree.h"
#include "state/DeviceState.h"
#include "state/EditContext.h"
#include "state/EditHistory.h"
#include "state/GenerateState.h"
#include "state/Tables.h"

namespace ktp {

// The project's chip model. Numbers: 0 KTP6190, 1 KTP5281, 2 KTP5263, 3 KTP5265, then the
// models that further default lists name (project/ChipModels.h).
struct CurrentChip {
    std::string name = "KTP5281";
    int number = 0;
};

// What the view shows beside the page: the Configuration tab's caption and the page in front.
struct ViewState {
    static constexpr int kStartPage = 0;
    static constexpr int kConfigurationPage = 1;
    std::string configurationTabCaption = "Configuration";
    int currentPage = kConfigurationPage;
};

// One row of the parameter list as it is shown.
struct ListRow {
    std::string parameter;
    std::string value;
    std::string help;  // the catalogue's help text of the parameter
};

class DataList {
  public:
    DataList(LogSink& logSink, std::filesystem::path workingFolder)
        : log(logSink), workDir(workingFolder), dataDir(std::move(workingFolder)) {}
    // `dataFolder`: where Files/ is read from (see ChooseDataFolder).
    DataList(LogSink& logSink, std::filesystem::path workingFolder,
             std::filesystem::path dataFolder)
        : log(logSink), workDir(std::move(workingFolder)), dataDir(std::move(dataFolder)) {}
    DataList(const DataList&) = delete;
    DataList& operator=(const DataList&) = delete;

    void AppendLog(std::string_view text) { (logFilter ? *logFilter : log).Append(text); }
    // Logs `text` and gives it back with `code`, for an operation that stops there.
    Result Fail(ResultCode code, std::string text) {
        AppendLog(text);
        return {code, std::move(text)};
    }
    std::filesystem::path Path(std::string_view relativeName) const;
    // A name of the shipped data ("Files/..."), resolved against the data folder.
    std::filesystem::path DataPath(std::string_view relativeName) const;

    LogSink& log;
    // While a reader of outside input runs, AppendLog goes through this (see RepeatLimit).
    LogSink* logFilter = nullptr;
    std::filesystem::path workDir;
    std::filesystem::path dataDir;  // the folder holding Files/; the working folder unless told

    CurrentChip chip;
    ViewState view;

    SubBlockTable subBlocks;
    CommandTable commands;
    ValueTable values;
    CommandTree tree;

    int commandCounter = 0;
    ItemId rootItem = kNoItem;
    ItemId lastGroupItem = kNoItem;
    int currentCommand = 0;

    // The parameter list: its rows as shown, RowCount and the fields of every row.
    std::vector<ListRow> listRows;
    int rowCount = 0;
    RowTable rowTable;
    bool addEnabled = false;     // button 1014
    bool removeEnabled = false;  // button 1015

    EditContext edit;
    EditHistory history;
    // The file the project was opened from or last saved to; empty for a project created here
    // or a file that could not be read. Its stamp as this page last read or wrote it, so that
    // a save notices another writer's change in between.
    std::filesystem::path projectFile;
    FileStamp projectStamp;
    // The USB PD findings the window last reported, by rule, command and parameter, each with
    // its line; emptied with the tree, so that a project opened or created reports all of its
    // findings once.
    std::map<std::string, std::string> reportedFindings;

    // Record indices of the tree in pre-order, entry 0 for the root; rebuilt by SaveProject.
    std::vector<uint8_t> CommandOrder;

    GenerateState generate;
    HexLines hexLines;
    // What hexLines were made from ("project KTP6190.xml", "text file edited.txt"); empty
    // while there are none.
    std::string hexLinesSource;
    // What the programming dialog says and checks of hexLines: when they were made (UTC), the
    // project state they were made from (its ContentKey, empty for a text import) with the
    // lines and error count of its USB PD findings, and the file they were written to (empty:
    // never saved).
    std::string hexLinesWhen;
    std::string hexLinesProjectKey;
    std::vector<std::string> hexLinesFindings;
    int hexLinesErrors = 0;
    std::string hexLinesSavedTo;

    DeviceState device;
};

// For the lifetime of this object the page's log keeps floods short: after a few repeats of
// one text, the rest are counted and summarised in one line when the reader is done.
class RepeatLimit {
  public:
    explicit RepeatLimit(DataList& page)
        : page_(page), previous_(page.logFilter), limited_(previous_ ? *previous_ : page.log) {
        page_.logFilter = &limited_;
    }
    ~RepeatLimit() {
        limited_.Flush();
        page_.logFilter = previous_;
    }
    RepeatLimit(const RepeatLimit&) = delete;
    RepeatLimit& operator=(const RepeatLimit&) = delete;

  private:
    DataList& page_;
    LogSink* previous_;
    RepeatLimitedLog limited_;
};

}  // namespace ktp
