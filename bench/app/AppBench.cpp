// SPDX-License-Identifier: Apache-2.0
// The desktop tool's speed where a user waits: the whole start of the process until the window
// is shown (against an empty QMainWindow program), opening the largest example project until
// the tree is filled, and selecting a command of 48 rows until the list is filled.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeView>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/CommandTreeModel.h"
#include "app/ConfigurationPage.h"
#include "app/FileDialogs.h"
#include "app/MainView.h"
#include "app/MainWindow.h"
#include "project/ProjectDialog.h"

namespace fs = std::filesystem;
using namespace ktp::app;

namespace {

// Every file dialog returns an empty path and every question is answered with cancel, so no
// benchmark can stop on a modal dialog.
class NoDialogs : public FileDialogs {
  public:
    QString OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
    QString SaveFile(QWidget*, const QString&, const QString&) override { return {}; }
    Reply Ask(QWidget*, const QString&, bool) override { return Reply::kCancel; }
};

// The static QTemporaryDir lives until the process ends, so every benchmark shares one folder; the
// copy runs only on the first call, because later calls find Files already there. Examples land in
// the folder root, which is where the largest-project search looks for .xml files.
fs::path WorkFolder() {
    static QTemporaryDir dir;
    const fs::path work = dir.path().toStdString();
    if (!fs::exists(work / "Files")) {
        fs::create_directories(work / "Files");
        for (const auto& entry : fs::directory_iterator(fs::path(KTP_SOURCE_DIR) / "Files"))
            fs::copy_file(entry.path(), work / "Files" / entry.path().filename());
        for (const auto& entry : fs::directory_iterator(fs::path(KTP_SOURCE_DIR) / "examples"))
            fs::copy_file(entry.path(), work / entry.path().filename());
    }
    return work;
}

// Runs a program in the working folder on the offscreen platform; the wall time of each run.
void RunProgram(benchmark::State& state, const std::string& program) {
    // The shell changes into the work folder, sets the offscreen platform and
    // KTP_EXIT_WHEN_SHOWN=1, and discards all output. The measured time therefore includes
    // starting the shell as well as the program.
    const std::string command = "cd '" + WorkFolder().string() +
                                "' && QT_QPA_PLATFORM=offscreen KTP_EXIT_WHEN_SHOWN=1 '" + program +
                                "' >/dev/null 2>&1";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // A nonzero status from std::system ends the benchmark at once, so a broken build records
        // an error rather than a time.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("the program failed");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_StartKtptoolUntilShown(benchmark::State& state) {
    RunProgram(state, KTPTOOL_PATH);
}
BENCHMARK(BM_StartKtptoolUntilShown)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_StartBareMainWindowUntilShown(benchmark::State& state) {
    RunProgram(state, BARE_WINDOW_PATH);
}
BENCHMARK(BM_StartBareMainWindowUntilShown)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_OpenLargestExampleUntilTreeFilled(benchmark::State& state) {
    const fs::path work = WorkFolder();
    fs::path largest;
    // The largest .xml file is chosen by byte size; on equal sizes the first one met in directory
    // order is kept.
    for (const auto& entry : fs::directory_iterator(work)) {
        if (entry.path().extension() == ".xml" &&
            (largest.empty() || fs::file_size(entry.path()) > fs::file_size(largest))) {
            largest = entry.path();
        }
    }
    NoDialogs dialogs;
    MainWindow window(work, dialogs, QString::fromStdString((work / "bench.ini").string()));
    window.show();
    // Processing events once before the loop keeps the first showing of the window out of the
    // first timed iteration.
    QApplication::processEvents();
    auto* tree = window.View().Configuration().findChild<QTreeView*>("1010");
    for (auto _ : state) {
        // Each iteration reopens the same file, and processEvents lets queued updates run, so the
        // time covers filling the tree.
        window.View().OpenProjectFile(QString::fromStdString(largest.string()));
        QApplication::processEvents();
        benchmark::DoNotOptimize(tree->model()->rowCount());
    }
    state.SetLabel(largest.filename().string());
}
BENCHMARK(BM_OpenLargestExampleUntilTreeFilled)->Unit(benchmark::kMillisecond);

void BM_SelectCommandOf48RowsUntilListFilled(benchmark::State& state) {
    // A model whose one command has 48 parameters of every kind; two of it to switch between.
    static QTemporaryDir dir;
    const fs::path work = dir.path().toStdString();
    fs::create_directories(work / "Files");
    // The stream truncates the file, so each call of this function writes the same list into the
    // shared static folder.
    std::ofstream list(work / "Files" / "default6190.lst", std::ios::binary);
    list << "[COMMAND_LIST_START]\n{Big Command,0x20,0,0,0,0}\n[COMMAND_LIST_END]\n"
         << "[SEGMENT_DATA_START]\n[SUB_START_20_00]\n";
    for (int i = 0; i < 48; ++i) {
        // The kinds cycle on i % 3, giving 16 option, 16 decimal and 16 hex parameters: 48 rows in
        // all.
        if (i % 3 == 0)
            list << "{Option " << i << ",help,0,1,Off,On,Auto}\n";
        else if (i % 3 == 1)
            list << "{Decimal " << i << ",help,1,100,0,5000}\n";
        else
            list << "{Hex " << i << ",help,2,0x10,0x00,0xFF}\n";
    }
    list << "[SUB_END_20_00]\n[SEGMENT_DATA_END]\n";
    // The list is closed, and so flushed, before MainWindow is built, so the window reads the
    // whole file.
    list.close();

    NoDialogs dialogs;
    MainWindow window(work, dialogs, QString::fromStdString((work / "bench.ini").string()));
    window.show();
    QApplication::processEvents();
    ConfigurationPage& page = window.View().Configuration();
    ktp::ProjectDialogState projectState;
    ktp::ProjectDialog project(page.Page(), projectState);
    project.Initialise();
    project.RecordSupportedSelection({0});
    // Adding the supported command twice gives the tree two command rows under its root, at rows 0
    // and 1.
    project.Add();
    project.Add();
    project.Create();
    page.ShowCoreState();
    auto* tree = page.findChild<QTreeView*>("1010");
    auto* rows = page.findChild<QTableWidget*>("1011");
    const QModelIndex root = tree->model()->index(0, 0);
    const QModelIndex commands[2] = {tree->model()->index(0, 0, root),
                                     tree->model()->index(1, 0, root)};
    int next = 0;
    for (auto _ : state) {
        tree->setCurrentIndex(commands[next]);
        // The selection alternates between the two rows. Setting the index that is already current
        // would change nothing and so would not refill the list.
        next ^= 1;
        QApplication::processEvents();
        if (rows->rowCount() != 48) {
            state.SkipWithError("the list is not filled");
            return;
        }
    }
}
BENCHMARK(BM_SelectCommandOf48RowsUntilListFilled)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // The platform must be set before QApplication is constructed, because the constructor chooses
    // the platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // QApplication is built first and removes the Qt options it recognises from argv; the
    // benchmark library then parses what remains.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
