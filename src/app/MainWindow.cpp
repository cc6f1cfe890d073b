// SPDX-License-Identifier: Apache-2.0
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/ConfigurationPage.h"
#include "app/FlashProgressBar.h"
#include "app/Icons.h"
#include "app/LogBox.h"
#include "app/LogoDlg.h"
#include "app/MainView.h"
#include "app/QtText.h"
#include "device/FlashRun.h"
#include "project/RecentProjects.h"
#include "update/UpdateHandshake.h"

#if defined(KTP_HAVE_X11)
#include <X11/XKBlib.h>
#include <QGuiApplication>
#elif defined(_WIN32)
#include <windows.h>
#endif

namespace ktp::app {

namespace {

const char* const kTitle = "KTP52xx / 6190 Family Custom Configuration Tool";
const char* const kRecentKey = "Recent File List";

// Caps Lock, Num Lock and Scroll Lock as the keyboard has them now; nullopt where the platform
// cannot tell (the offscreen platform).
std::optional<std::array<bool, 3>> LockKeyState() {
#if defined(KTP_HAVE_X11)
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 && x11->display()) {
        unsigned state = 0;
        if (XkbGetIndicatorState(x11->display(), XkbUseCoreKbd, &state) == Success)
            return std::array<bool, 3>{(state & 1u) != 0, (state & 2u) != 0, (state & 4u) != 0};
    }
    return std::nullopt;
#elif defined(_WIN32)
    return std::array<bool, 3>{(GetKeyState(VK_CAPITAL) & 1) != 0,
                               (GetKeyState(VK_NUMLOCK) & 1) != 0,
                               (GetKeyState(VK_SCROLL) & 1) != 0};
#else
    return std::nullopt;
#endif
}

}  // namespace

MainWindow::MainWindow(const std::filesystem::path& workDir, FileDialogs& dialogs,
                       const QString& settingsFile, QWidget* parent,
                       const std::filesystem::path& dataDir)
    : QMainWindow(parent) {
    exitProcess = [] {
        std::fflush(nullptr);
        std::_Exit(0);
    };
    settings_ =
        settingsFile.isEmpty()
            ? std::make_unique<QSettings>(QStringLiteral("Local AppWizard-Generated Applications"),
                                          QStringLiteral("KTPTool"))
            : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowIcon(DrawIcon(ToolIcon::kGenerate));
    resize(1280, 800);

    view_ = new MainView(workDir, dialogs, this, dataDir);
    setCentralWidget(view_);
    connect(view_, &MainView::ProjectFileUsed, this, &MainWindow::RememberProject);
    BuildMenus();
    BuildToolBar();
    BuildStatusBar();
    connect(view_, &MainView::ProjectStateShown, this, &MainWindow::ShowHistory);
    ShowHistory();
    ShowRecentProjects();
    StartHandshakeTimers(workDir);
}

MainWindow::~MainWindow() {
    // The view goes with the base class, after this object has stopped being a MainWindow; what
    // it reports on the way must not reach it any more.
    disconnect(view_, nullptr, this, nullptr);
    disconnect(&view_->Configuration(), nullptr, this, nullptr);
}

void MainWindow::StartHandshakeTimers(const std::filesystem::path& workDir) {
    launcher_ = std::make_unique<SpawnLauncher>();
    handshake_ = std::make_unique<UpdateHandshake>(view_->Configuration().Log(), workDir,
                                                   handshakeClock_, *launcher_);
    timer1_ = new QTimer(this);
    timer1_->setSingleShot(true);
    timer1_->setInterval(500);
    connect(timer1_, &QTimer::timeout, this, [this] { OnTimer(1); });
    timer2_ = new QTimer(this);
    timer2_->setInterval(1000);
    connect(timer2_, &QTimer::timeout, this, [this] { OnTimer(2); });
    timer1_->start();
}

void MainWindow::OnTimer(int id) {
    if (id == 1)
        timer1_->stop();
    const FrameRequest request = handshake_->OnTimer(id);
    if (request.timer2 == FrameRequest::Timer2::Start)
        timer2_->start();
    else if (request.timer2 == FrameRequest::Timer2::Stop)
        timer2_->stop();
    if (request.showAutoUpdate) {
        LogoDlg dialog(handshake_->autoUpdate(), this);
        // Accepted only when the updater has been started to replace the tool's files.
        if (dialog.exec() == QDialog::Accepted)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

bool MainWindow::WaitForRun(bool& queued, const std::function<void()>& then) {
    // The worker is writing the chip's flash: stopping it there would leave the chip half
    // programmed, so what would end the program waits for the run's end.
    ConfigurationPage& page = view_->Configuration();
    if (!page.Session().run.Active())
        return false;
    if (!queued) {
        queued = true;
        connect(&page, &ConfigurationPage::RunEnded, this, then, Qt::QueuedConnection);
        page.Log().Append(kCloseAfterRunLine);
        statusBar()->showMessage(FromCore(kCloseAfterRunLine).trimmed());
    }
    return true;
}

bool MainWindow::MayEnd() {
    // A close waiting for a programming run comes back when the run ends: what was answered
    // then holds while the project stays as it was.
    const DataList& page = view_->Configuration().Page();
    if (endConfirmed_ && ContentKey(page) == confirmedKey_)
        return true;
    endConfirmed_ = view_->MayDiscardChanges();
    confirmedKey_ = ContentKey(page);
    return endConfirmed_;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!MayEnd() || WaitForRun(closeAfterRun_, [this] { close(); })) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}

void MainWindow::ShowHistory() {
    const EditHistory& history = view_->Configuration().Page().history;
    undo_->setEnabled(history.CanUndo());
    redo_->setEnabled(history.CanRedo());
    undo_->setStatusTip(history.CanUndo() ? tr("Undo ") + FromCore(history.UndoLabel())
                                          : tr("Undo the last edit"));
    redo_->setStatusTip(history.CanRedo() ? tr("Redo ") + FromCore(history.RedoLabel())
                                          : tr("Redo the edit undone last"));
}

QAction* MainWindow::Command(int id) const {
    for (QAction* action : findChildren<QAction*>()) {
        if (action->data().toInt() == id)
            return action;
    }
    return nullptr;
}

void MainWindow::BuildMenus() {
    const auto add = [this](QMenu* menu, int id, const QString& text, auto handler,
                            QKeySequence keys = {}) {
        QAction* action = menu->addAction(text);
        action->setData(id);
        action->setShortcut(keys);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    MainView* v = view_;
    QMenu* file = menuBar()->addMenu(tr("&File"));
    add(
        file, 32780, tr("&New Project"), [v] { v->NewProject(); }, QKeySequence::New)
        ->setStatusTip(tr("Create a project from a chip model's command list"));
    add(
        file, 32781, tr("&Open Project"), [v] { v->OpenProject(); }, QKeySequence::Open)
        ->setStatusTip(tr("Open a project file"));
    add(
        file, 32782, tr("&Save Project"), [v] { v->SaveProject(); }, QKeySequence::Save)
        ->setStatusTip(tr("Save the project to its file"));
    add(
        file, 57604, tr("Save Project &As..."), [v] { v->SaveProjectAs(); }, QKeySequence::SaveAs)
        ->setStatusTip(tr("Save the project to another file"));
    file->addSeparator();
    add(file, 32786, tr("Genarate &Hex"), [v] {
        v->GenerateHex();
    })->setStatusTip(tr("Generate the customer data as an Intel HEX file"));
    add(file, 32789, tr("&FW programming"), [v] {
        v->FwProgramming();
    })->setStatusTip(tr("Program the chip's flash"));
    add(file, 32788, tr("&Import Text"), [v] {
        v->ImportText();
    })->setStatusTip(tr("Turn an edited text file into an Intel HEX file"));
    add(file, 32787, tr("&Export Text"), [v] {
        v->ExportText();
    })->setStatusTip(tr("Generate the customer data as an editable text file"));
    add(file, 32790, tr("Export &VIF..."), [v] {
        v->ExportVif();
    })->setStatusTip(tr("Write the project's USB-IF Vendor Info File for certification"));
    add(file, 32791, tr("I&mport VIF..."), [v] {
        v->ImportVif();
    })->setStatusTip(tr("Make a new project from a USB-IF Vendor Info File"));
    recentSeparator_ = file->addSeparator();
    for (size_t i = 0; i < kRecentProjects; ++i) {
        QAction* recent = file->addAction(QString());
        connect(recent, &QAction::triggered, this,
                [this, recent] { view_->OpenProjectFile(recent->data().toString()); });
        recentActions_.append(recent);
    }
    file->addSeparator();
    // "E&xit", so that Alt+F, E reaches "&Export Text" alone.
    add(file, 32783, tr("E&xit"), [this] {
        if (MayEnd() && !WaitForRun(exitAfterRun_, [this] { exitProcess(); }))
            exitProcess();
    })->setStatusTip(tr("Quit the application"));

    QMenu* edit = menuBar()->addMenu(tr("&Edit"));
    undo_ = add(
        edit, 57643, tr("&Undo"), [v] { v->Undo(); }, QKeySequence::Undo);
    redo_ = add(edit, 57644, tr("&Redo"), [v] { v->Redo(); });
    redo_->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});

    QMenu* view = menuBar()->addMenu(tr("&View"));
    add(view, 59392, tr("&Toolbar"), [] {})->setCheckable(true);
    add(view, 59393, tr("&Status Bar"), [] {})->setCheckable(true);
    QMenu* help = menuBar()->addMenu(tr("&Help"));
    add(help, 57664, tr("&About Test Tool"), [this] {
        ShowAbout();
    })->setStatusTip(tr("Program information and version"));
}

void MainWindow::BuildToolBar() {
    QToolBar* bar = addToolBar(tr("Standard"));
    bar->setObjectName(QStringLiteral("128"));
    bar->setIconSize(QSize(24, 24));
    bar->setAllowedAreas(Qt::AllToolBarAreas);
    struct Button {
        int id;
        ToolIcon icon;
        const char* status;
        const char* tip;
        int sameAs;
    };
    static constexpr Button kButtons[] = {
        {32771, ToolIcon::kNew, "New page", "New", 32780},
        {32772, ToolIcon::kOpen, "Open page", "Open", 32781},
        {32773, ToolIcon::kSave, "Save project", "Save", 32782},
        {32775, ToolIcon::kGenerate, "Generate File", "Generate", 32786},
        {57664, ToolIcon::kAbout, "About Test Tool", "About", 57664},
    };
    for (const Button& b : kButtons) {
        QAction* target = Command(b.sameAs);
        QAction* action = b.id == b.sameAs ? target : new QAction(this);
        action->setData(b.id);
        action->setIcon(DrawIcon(b.icon));
        action->setStatusTip(tr(b.status));
        action->setToolTip(tr(b.tip));
        if (action != target)
            connect(action, &QAction::triggered, target, &QAction::trigger);
        bar->addAction(action);
    }
    QAction* toggle = Command(59392);
    toggle->setChecked(true);
    connect(toggle, &QAction::toggled, bar, &QToolBar::setVisible);
    connect(bar, &QToolBar::visibilityChanged, toggle, &QAction::setChecked);
}

void MainWindow::BuildStatusBar() {
    QStatusBar* bar = statusBar();
    // The message pane falls back to "Ready" whenever no status text is shown.
    connect(bar, &QStatusBar::messageChanged, bar, [bar](const QString& text) {
        if (text.isEmpty())
            bar->showMessage(tr("Ready"));
    });
    bar->showMessage(tr("Ready"));
    const char* const names[3] = {"CAP", "NUM", "SCRL"};
    for (int i = 0; i < 3; ++i) {
        lockKeys_[i] = new QLabel(QString::fromLatin1(names[i]), bar);
        lockKeys_[i]->setObjectName(QString::fromLatin1(names[i]));
        lockKeys_[i]->setAlignment(Qt::AlignCenter);
        lockKeys_[i]->setMinimumWidth(lockKeys_[i]->fontMetrics().horizontalAdvance("SCRL") + 12);
        lockKeys_[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        bar->addPermanentWidget(lockKeys_[i]);
    }
    // A programming run's progress, shown from its start on; the result stays until the next.
    auto* progress = new QProgressBar(bar);
    progress->setObjectName(QStringLiteral("progress"));
    progress->setMaximumWidth(260);
    progress->hide();
    bar->addPermanentWidget(progress);
    connect(&view_->Configuration(), &ConfigurationPage::RunProgressed, progress,
            [progress](FlashProgress now) {
                ShowFlashProgress(*progress, now);
                progress->show();
            });
    // A result belongs to the project it was programmed from; a run still going stays shown.
    connect(view_, &MainView::ProjectReplaced, progress, [this, progress] {
        if (!view_->Configuration().Session().run.Active())
            progress->hide();
    });
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, &MainWindow::ShowLockKeys);
    poll->start(250);
    ShowLockKeys();
    QAction* toggle = Command(59393);
    toggle->setChecked(true);
    connect(toggle, &QAction::toggled, bar, &QStatusBar::setVisible);
}

void MainWindow::ShowLockKeys() {
    const auto state = LockKeyState();
    for (int i = 0; i < 3; ++i)
        lockKeys_[i]->setEnabled(state && (*state)[static_cast<size_t>(i)]);
}

void MainWindow::ShowAbout() {
    QDialog about(this);
    about.setObjectName(QStringLiteral("100"));
    about.setWindowTitle(QStringLiteral("About "));
    auto* icon = new QLabel(&about);
    icon->setPixmap(DrawIcon(ToolIcon::kGenerate).pixmap(48, 48));
    auto* text = new QLabel(QString::fromLatin1(kTitle) + QStringLiteral(" V0.88"), &about);
    auto* ok = new QPushButton(tr("OK"), &about);
    ok->setObjectName(QStringLiteral("1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, &about, &QDialog::accept);
    auto* row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(12);
    row->addWidget(text, 1);
    auto* layout = new QVBoxLayout(&about);
    layout->addLayout(row);
    layout->addWidget(ok, 0, Qt::AlignRight);
    about.exec();
}

void MainWindow::RememberProject(const QString& path) {
    std::vector<std::string> recent;
    for (const QString& entry : settings_->value(kRecentKey).toStringList())
        recent.push_back(entry.toStdString());
    ktp::RememberProject(recent, QFileInfo(path).absoluteFilePath().toStdString());
    QStringList stored;
    for (const std::string& entry : recent)
        stored.append(QString::fromStdString(entry));
    settings_->setValue(kRecentKey, stored);
    ShowRecentProjects();
}

void MainWindow::ShowRecentProjects() {
    const QStringList recent = settings_->value(kRecentKey).toStringList();
    for (int i = 0; i < recentActions_.size(); ++i) {
        QAction* action = recentActions_[i];
        const bool used = i < recent.size();
        action->setVisible(used);
        if (used) {
            action->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(recent[i]));
            action->setData(recent[i]);
        }
    }
    recentSeparator_->setVisible(!recent.isEmpty());
}

}  // namespace ktp::app
