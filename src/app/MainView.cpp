// SPDX-License-Identifier: Apache-2.0
#include "app/MainView.h"

#include <QCoreApplication>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <QTabBar>

#include "app/BurnHexDlg.h"
#include "app/ConfigurationPage.h"
#include "app/FileDialogs.h"
#include "app/ProjectDlg.h"
#include "app/QtText.h"
#include "app/StartPage.h"
#include "base/Text.h"
#include "config/EditSteps.h"
#include "config/PageLayout.h"
#include "device/FwProgrammingCommand.h"
#include "generate/GenerateRun.h"
#include "generate/HexWriter.h"
#include "generate/TextExchange.h"
#include "generate/UsbPdRules.h"
#include "project/ProjectFile.h"
#include "vif/VifExport.h"
#include "vif/VifImport.h"

namespace ktp::app {

namespace {

const QString kHexFilter = QStringLiteral("Hex File(*.hex)");
const QString kTextFilter = QStringLiteral("Text File(*.txt)");
const QString kVifFilter = QStringLiteral("VIF File(*.xml)");

}  // namespace

TabControl::TabControl(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("136"));
    bar_ = new QTabBar(this);
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
}

void TabControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
}

void TabControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    const int top = bar_->sizeHint().height();
    frame.rect = QRect(0, top - 1, width(), height() - top + 1);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->sizeHint();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

MainView::MainView(const std::filesystem::path& workDir, FileDialogs& dialogs, QWidget* parent,
                   const std::filesystem::path& dataDir)
    : QWidget(parent), dialogs_(dialogs) {
    tabs_ = new TabControl(this);
    tabs_->Bar()->addTab(tr("Start page"));
    tabs_->Bar()->addTab(tr("Configuration"));
    start_ = new StartPage(dataDir.empty() ? workDir : dataDir, tabs_);
    start_->setObjectName(QStringLiteral("Tabel1"));
    configuration_ = new ConfigurationPage(workDir, tabs_, dataDir);
    configuration_->setObjectName(QStringLiteral("DataList"));
    start_->hide();
    ShowViewState();
    connect(tabs_->Bar(), &QTabBar::currentChanged, this, [this](int index) { SwitchPage(index); });
    connect(configuration_, &ConfigurationPage::CoreShown, this, &MainView::ShowViewState);
}

MainView::~MainView() {
    // The pages go with the base class, after this object has stopped being a MainView; an
    // editor they commit on the way must not reach it any more.
    disconnect(configuration_, nullptr, this, nullptr);
}

void MainView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const ViewLayout layout = LayoutView(width(), height());
    const Rect& t = layout.tabControl;
    const Rect& p = layout.page;
    tabs_->setGeometry(t.left, t.top, t.width, t.height);
    start_->setGeometry(p.left, p.top, p.width, p.height);
    configuration_->setGeometry(p.left, p.top, p.width, p.height);
}

void MainView::SwitchPage(int index) {
    DataList& page = configuration_->Page();
    if (index != ViewState::kStartPage && index != ViewState::kConfigurationPage)
        return;
    page.view.currentPage = index;
    ShowViewState();
}

void MainView::ShowViewState() {
    const ViewState& view = configuration_->Page().view;
    QTabBar* bar = tabs_->Bar();
    bar->setTabText(ViewState::kConfigurationPage, FromCore(TabText(configuration_->Page())));
    if (bar->currentIndex() != view.currentPage) {
        const QSignalBlocker blocker(bar);
        bar->setCurrentIndex(view.currentPage);
    }
    const bool configuration = view.currentPage == ViewState::kConfigurationPage;
    (configuration ? static_cast<QWidget*>(start_) : configuration_)->hide();
    (configuration ? static_cast<QWidget*>(configuration_) : start_)->show();
    emit ProjectStateShown();
}

bool MainView::MayDiscardChanges() {
    configuration_->CommitEdit();
    DataList& page = configuration_->Page();
    if (!page.history.Dirty(page))
        return true;
    switch (dialogs_.Ask(this, FromCore(UnsavedQuestion(page)), true)) {
        case FileDialogs::Reply::kYes:
            return SaveProject();
        case FileDialogs::Reply::kNo:
            return true;
        case FileDialogs::Reply::kCancel:
            break;
    }
    return false;
}

void MainView::NewProject() {
    if (!MayDiscardChanges())
        return;
    ProjectDlg dialog(configuration_->Page(), projectState_, this);
    if (dialog.exec() == QDialog::Accepted)
        emit ProjectReplaced();
    configuration_->ShowCoreState();
    ShowViewState();
}

void MainView::OpenProject() {
    if (!MayDiscardChanges())
        return;
    const QString path = dialogs_.OpenFile(this, QStringLiteral("XML File(*.xml)"), "xml");
    if (!path.isEmpty())
        LoadProjectFile(path);
}

void MainView::OpenProjectFile(const QString& path) {
    if (MayDiscardChanges())
        LoadProjectFile(path);
}

void MainView::LoadProjectFile(const QString& path) {
    DataList& page = configuration_->Page();
    if (ktp::OpenProject(page, ToPath(path))) {
        emit ProjectFileUsed(path);
        emit ProjectReplaced();
    } else {
        // The refused file leaves the open project as it was; its page shows the log's reason.
        page.view.currentPage = ViewState::kConfigurationPage;
    }
    configuration_->ShowCoreState();
    ShowViewState();
}

bool MainView::SaveProject() {
    configuration_->CommitEdit();
    DataList& page = configuration_->Page();
    if (page.projectFile.empty())
        return SaveProjectAs();
    return WriteProject(page.projectFile, false);
}

bool MainView::SaveProjectAs() {
    configuration_->CommitEdit();
    DataList& page = configuration_->Page();
    // The list-only pass reports an empty tree before any dialog would ask for a file.
    if (!ktp::SaveProject(page, kSaveListOnly))
        return false;
    const QString path = dialogs_.SaveFile(this, QStringLiteral("Save File(*.xml)"), "xml");
    return !path.isEmpty() && WriteProject(ToPath(path), true);
}

bool MainView::WriteProject(const std::filesystem::path& path, bool chosen) {
    DataList& page = configuration_->Page();
    std::error_code error;
    if (ProjectChangedOnDisk(page, path)) {
        // Another program's change to the file since it was opened here is not overwritten
        // unasked.
        if (dialogs_.Ask(this, FromCore(ChangedOnDiskQuestion(path)), false) !=
            FileDialogs::Reply::kYes) {
            page.AppendLog(ChangedOnDiskNotSavedLine(path));
            return false;
        }
    } else if (chosen && std::filesystem::exists(path, error) &&
               dialogs_.Ask(this, FromCore(ReplaceQuestion(path)), false) !=
                   FileDialogs::Reply::kYes) {
        return false;
    }
    const bool saved = static_cast<bool>(ktp::SaveProject(page, kSaveFile, path));
    if (saved)
        emit ProjectFileUsed(FromPath(path));
    ShowViewState();
    return saved;
}

void MainView::Undo() {
    configuration_->CommitEdit();
    ktp::Undo(configuration_->Page());
    configuration_->ShowCoreState();
}

void MainView::Redo() {
    configuration_->CommitEdit();
    ktp::Redo(configuration_->Page());
    configuration_->ShowCoreState();
}

bool MainView::KeepsUsbPdRulesOrUserAgrees(const char* action) {
    DataList& page = configuration_->Page();
    const std::string question = UsbPdQuestion(page, action);
    if (question.empty() ||
        dialogs_.Ask(this, FromCore(question), false) == FileDialogs::Reply::kYes)
        return true;
    page.AppendLog(Format(kUsbPdCancelledFormat, action));
    return false;
}

void MainView::GenerateHex() {
    configuration_->CommitEdit();
    DataList& page = configuration_->Page();
    if (!KeepsUsbPdRulesOrUserAgrees("Generate"))
        return;
    if (BuildCustomerData(page))
        WriteHexFile(page, ToPath(dialogs_.SaveFile(this, kHexFilter, "hex")));
}

void MainView::ExportText() {
    configuration_->CommitEdit();
    DataList& page = configuration_->Page();
    if (BuildCustomerData(page))
        ktp::ExportText(page, ToPath(dialogs_.SaveFile(this, kTextFilter, "txt")));
}

void MainView::ImportText() {
    configuration_->CommitEdit();
    DataList& page = configuration_->Page();
    // The import resets the generator before the dialog, so a cancelled one leaves no lines.
    const QString input = dialogs_.OpenFile(this, kTextFilter, "txt");
    int stale = 0;
    Result read = ReadTextImport(page, ToPath(input), StaleChecksums::kRefuse, &stale);
    if (!read && stale > 0 &&
        dialogs_.Ask(this, FromCore(StaleChecksumsQuestion(stale)), false) ==
            FileDialogs::Reply::kYes) {
        read = ReadTextImport(page, ToPath(input), StaleChecksums::kRebuild);
    }
    if (read)
        WriteHexFile(page, ToPath(dialogs_.SaveFile(this, kHexFilter, "hex")));
}

void MainView::ExportVif() {
    configuration_->CommitEdit();
    DataList& page = configuration_->Page();
    const QString path = dialogs_.SaveFile(this, kVifFilter, "xml");
    if (path.isEmpty())
        return;
    VifExportRequest request;
    request.identity = ReadVifIni(VifIniPath(page), page.log);
    if (const QString version = QCoreApplication::applicationVersion(); !version.isEmpty())
        request.appVersion = version.toStdString();
    ktp::ExportVif(page, request, ToPath(path));
}

void MainView::ImportVif() {
    if (!MayDiscardChanges())
        return;
    const QString path = dialogs_.OpenFile(this, kVifFilter, "xml");
    if (path.isEmpty())
        return;
    if (ImportVifFile(configuration_->Page(), ToPath(path), std::nullopt))
        emit ProjectReplaced();
    configuration_->ShowCoreState();
    ShowViewState();
}

void MainView::FwProgramming() {
    DataList& page = configuration_->Page();
    if (!FwProgrammingAvailable(page.log, page.device))
        return;
    BurnHexDlg dialog(*configuration_, dialogs_, this);
    dialog.exec();
}

}  // namespace ktp::app
