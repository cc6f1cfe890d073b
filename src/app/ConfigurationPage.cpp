// SPDX-License-Identifier: Apache-2.0
#include "app/ConfigurationPage.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTreeView>

#include "app/CommandTreeModel.h"
#include "app/LogBox.h"
#include "app/QtText.h"
#include "base/Latin1.h"
#include "config/PageLayout.h"
#include "config/ParameterList.h"
#include "config/ShapeEditors.h"
#include "config/ValueEntry.h"
#include "device/DeviceConfig.h"
#include "generate/UsbPdRules.h"

namespace ktp::app {

namespace {

template <typename Widget>
Widget* Control(QWidget* page, int id, Widget* widget) {
    widget->setParent(page);
    widget->setObjectName(QString::number(id));
    return widget;
}

// The key as the core's key filter knows it: by its place on the keyboard.
KeyEvent ToCoreKey(const QKeyEvent& event) {
    KeyEvent key;
    key.shift = event.modifiers().testFlag(Qt::ShiftModifier);
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).unicode() <= 0xFF)
        key.typed = static_cast<char>(text.at(0).unicode());
    const int code = event.key();
    if (code >= Qt::Key_0 && code <= Qt::Key_9) {
        key.code = event.modifiers().testFlag(Qt::KeypadModifier) ? KeyEvent::Code::kKeypadDigit
                                                                  : KeyEvent::Code::kDigit;
        key.key = static_cast<char>('0' + (code - Qt::Key_0));
    } else if (code >= Qt::Key_A && code <= Qt::Key_Z) {
        key.code = KeyEvent::Code::kLetter;
        key.key = static_cast<char>('A' + (code - Qt::Key_A));
    } else if (code == Qt::Key_Backspace) {
        key.code = KeyEvent::Code::kBackspace;
    } else if (code == Qt::Key_Delete) {
        key.code = KeyEvent::Code::kDelete;
    } else if (code == Qt::Key_Return || code == Qt::Key_Enter) {
        key.code = KeyEvent::Code::kEnter;
    }
    return key;
}

}  // namespace

ConfigurationPage::ConfigurationPage(const std::filesystem::path& workDir, QWidget* parent,
                                     const std::filesystem::path& dataDir)
    : QWidget(parent) {
    // The group boxes first, so that the controls they frame lie above them.
    Control(this, kCommandListGroup, new QGroupBox(tr("Command List")));
    Control(this, kContentGroup, new QGroupBox(tr("Content")));

    log_ = Control(this, kLogBox, new LogBox);
    page_ = std::make_unique<DataList>(*log_, workDir, dataDir.empty() ? workDir : dataDir);
    device_ = std::make_unique<DeviceSession>(clock_);
    // The worker waits for each of its lines until this thread has appended it.
    device_->run.SetOnPosted([this] {
        QMetaObject::invokeMethod(this, &ConfigurationPage::PumpRunLog, Qt::QueuedConnection);
    });

    model_ = new CommandTreeModel(page_->tree, this);
    tree_ = Control(this, kTreeControl, new QTreeView);
    tree_->setModel(model_);
    tree_->setHeaderHidden(true);
    tree_->setUniformRowHeights(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { OnTreeCurrentChanged(current); });
    connect(model_, &CommandTreeModel::CoreSelected, this,
            [this](const QModelIndex& index) { OnCoreSelected(index); });
    connect(model_, &CommandTreeModel::CoreExpanded, tree_, &QTreeView::expand);

    list_ = Control(this, kParameterList, new QTableWidget(0, 2));
    list_->setHorizontalHeaderLabels({tr("Parameters"), tr("Value")});
    list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    list_->horizontalHeader()->setHighlightSections(false);
    list_->verticalHeader()->hide();
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setShowGrid(true);
    list_->setWordWrap(false);
    list_->viewport()->installEventFilter(this);
    list_->installEventFilter(this);
    // The catalogue's help of a row shows in the status bar when the pointer rests on it.
    list_->setMouseTracking(true);
    connect(list_->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { OnListScrolled(); });
    connect(list_->horizontalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { OnListScrolled(); });
    connect(list_, &QTableWidget::currentCellChanged, this, [this](int row) { ShowRowHelp(row); });

    // The editors sit over a "Value" cell; the rows are as high as an option box, so that both
    // editors cover the cell exactly.
    editBox_ = Control(this, kValueEditBox, new QLineEdit);
    optionBox_ = Control(this, kOptionBox, new QComboBox);
    list_->verticalHeader()->setDefaultSectionSize(optionBox_->sizeHint().height());
    editBox_->hide();
    optionBox_->hide();
    editBox_->installEventFilter(this);
    optionBox_->installEventFilter(this);
    // Focus leaving the option box (not into its own list) closes it without a choice.
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
            if (!optionBox_->isVisible() || now == nullptr || old == nullptr)
                return;
            const QWidget* popup = optionBox_->view()->window();
            const auto inBox = [&](const QWidget* w) {
                return w == optionBox_ || w == popup || popup->isAncestorOf(w);
            };
            if (inBox(old) && !inBox(now))
                CloseOptionBox();
        });
    editBox_->setContextMenuPolicy(Qt::NoContextMenu);
    editBox_->setAcceptDrops(false);
    editBox_->setAttribute(Qt::WA_InputMethodEnabled, false);
    connect(optionBox_, &QComboBox::activated, this, [this](int entry) { OnOptionChosen(entry); });

    add_ = Control(this, kAddButton, new QPushButton(tr("Add")));
    remove_ = Control(this, kRemoveButton, new QPushButton(tr("Remove")));
    Control(this, kUnusedAddButton, new QPushButton(tr("Add")))->setEnabled(false);
    Control(this, kUnusedRemoveButton, new QPushButton(tr("Remove")))->setEnabled(false);
    clear_ = Control(this, kClearButton, new QPushButton(tr("Clear")));
    connect(add_, &QPushButton::clicked, this, [this] {
        CommitEdit();
        Add(*page_);
        ShowCoreState();
    });
    connect(remove_, &QPushButton::clicked, this, [this] {
        CommitEdit();
        Remove(*page_);
        ShowCoreState();
    });
    connect(clear_, &QPushButton::clicked, this, [this] { page_->log.Clear(); });

    ShowCoreState();
    LoadDeviceConfig(page_->log, page_->workDir, page_->device, *device_);
}

ConfigurationPage::~ConfigurationPage() {
    // The page's children go after this destructor and move the focus as they go: the watch
    // must not see a page that is half gone.
    disconnect(focusWatch_);
    // A run still going finishes without its log and is joined before the channel closes.
    device_->run.End();
    CloseDeviceConfig(page_->device, *device_);
    // The view and the model read the editor state, which goes before the page's children.
    delete tree_;
    delete model_;
}

void ConfigurationPage::ShowCoreState() {
    const auto& rows = page_->listRows;
    const bool otherCommand = shownCommand_ != page_->currentCommand;
    shownCommand_ = page_->currentCommand;
    list_->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const ListRow& row = rows[static_cast<size_t>(r)];
        const QString texts[2] = {FromCore(row.parameter), FromCore(row.value)};
        const QString help = FromCore(row.help);
        for (int c = 0; c < 2; ++c) {
            QTableWidgetItem* item = list_->item(r, c);
            if (item == nullptr)
                list_->setItem(r, c, item = new QTableWidgetItem(texts[c]));
            else if (item->text() != texts[c])
                item->setText(texts[c]);
            item->setToolTip(help);
            item->setStatusTip(help);
        }
    }
    // The row highlighted for the previous command means nothing for this one.
    if (otherCommand) {
        const QSignalBlocker blocker(list_);
        list_->clearSelection();
        list_->setCurrentCell(-1, -1);
    }
    add_->setEnabled(page_->addEnabled);
    remove_->setEnabled(page_->removeEnabled);
    if (page_->edit.open != OpenEditor::kOptionBox)
        optionBox_->hide();
    if (page_->edit.open != OpenEditor::kEditBox)
        editBox_->hide();
    // Findings that an edit brought or took away go to the log as the edit lands.
    ReportUsbPdChanges(*page_);
    emit CoreShown();
}

void ConfigurationPage::EditCurrentRow() {
    const int row = list_->currentRow();
    if (row >= 0)
        OnListClicked(row, 1);
}

void ConfigurationPage::OnListScrolled() {
    // The edit box would stay over another row, and the value typed would go to the row it was
    // opened on: it commits and closes.
    CommitEdit();
    if (optionBox_->isVisible())
        optionBox_->setGeometry(ValueCell(page_->edit.editedRow));
}

void ConfigurationPage::ShowRowHelp(int row) {
    const auto& rows = page_->listRows;
    if (row < 0 || static_cast<size_t>(row) >= rows.size())
        return;
    QStatusTipEvent tip(FromCore(rows[static_cast<size_t>(row)].help));
    QApplication::sendEvent(list_, &tip);
}

void ConfigurationPage::CommitEdit() {
    if (page_->edit.open != OpenEditor::kEditBox)
        return;
    // Keys and input methods cannot bring other characters in; this catches anything else.
    const auto text = Latin1Bytes(editBox_->text().toStdU32String(), page_->log);
    CommitValue(*page_, text ? *text : page_->edit.CurrentValueText);
    if (editBox_->hasFocus())
        list_->setFocus();
    editBox_->hide();
    editBox_->clear();
    ShowCoreState();
}

void ConfigurationPage::OnTreeCurrentChanged(const QModelIndex& current) {
    if (model_->Changing() || followingCore_)
        return;
    CommitEdit();
    SelectItem(*page_, CommandTreeModel::ItemOf(current));
    ShowCoreState();
}

void ConfigurationPage::OnCoreSelected(const QModelIndex& index) {
    followingCore_ = true;
    if (index.isValid())
        tree_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    else
        tree_->selectionModel()->clear();
    followingCore_ = false;
}

void ConfigurationPage::OnListClicked(int row, int column) {
    CommitEdit();
    const EditorOpening opening = OpenValueEditor(*page_, row, column);
    ShowCoreState();
    if (opening.editor == OpenEditor::kNone)
        return;
    const QRect onPage = ValueCell(row);
    if (opening.editor == OpenEditor::kOptionBox) {
        const QSignalBlocker blocker(optionBox_);
        optionBox_->clear();
        for (const std::string& entry : opening.entries)
            optionBox_->addItem(FromCore(entry));
        optionBox_->setCurrentIndex(opening.selectedEntry);
        optionBox_->setGeometry(onPage);
        optionBox_->show();
        optionBox_->raise();
        optionBox_->setFocus();
        optionBox_->showPopup();
        return;
    }
    editBox_->setGeometry(onPage);
    editBox_->setText(FromCore(opening.text));
    editBox_->show();
    editBox_->raise();
    editBox_->setFocus();
    editBox_->selectAll();
}

QRect ConfigurationPage::ValueCell(int row) const {
    const QRect cell = list_->visualRect(list_->model()->index(row, 1));
    return {list_->viewport()->mapTo(this, cell.topLeft()), cell.size()};
}

void ConfigurationPage::CloseOptionBox() {
    if (page_->edit.open != OpenEditor::kOptionBox)
        return;
    CancelEdit(*page_);
    list_->setFocus();
    ShowCoreState();
}

bool ConfigurationPage::FilterOptionEvent(QEvent* event) {
    // A closed box would change its value on a key or the wheel past the list's own choice:
    // those keys open the list, Enter and Escape close the box as they close the edit box.
    if (event->type() == QEvent::Wheel)
        return true;
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            CloseOptionBox();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Home:
        case Qt::Key_End:
            optionBox_->showPopup();
            return true;
        default:
            return false;
    }
}

void ConfigurationPage::OnOptionChosen(int entry) {
    // The stored entry chosen again is no change: the box closes, as it does on Enter.
    if (entry == page_->edit.optionSelected) {
        CloseOptionBox();
        return;
    }
    CommitOption(*page_, entry);
    {
        // A refused choice puts the box back on the entry the core keeps.
        const QSignalBlocker blocker(optionBox_);
        optionBox_->setCurrentIndex(page_->edit.optionSelected);
    }
    if (page_->edit.open != OpenEditor::kOptionBox)
        list_->setFocus();
    ShowCoreState();
}

bool ConfigurationPage::FilterEditKey(QKeyEvent* event) {
    const int code = event->key();
    if (code == Qt::Key_Escape) {
        // The old value stays, as if the box had never been opened.
        CancelEdit(*page_);
        list_->setFocus();
        ShowCoreState();
        return true;
    }
    if (code == Qt::Key_Tab || code == Qt::Key_Backtab) {
        const int next = page_->edit.editedRow + (code == Qt::Key_Tab ? 1 : -1);
        CommitEdit();
        if (next >= 0 && next < list_->rowCount())
            list_->setCurrentCell(next, 1);
        return true;
    }
    const auto typed = Latin1Bytes(event->text().toStdU32String(), page_->log);
    if (!typed)
        return true;
    const auto text = Latin1Bytes(editBox_->text().toStdU32String(), page_->log);
    const KeyVerdict verdict = KeyFilter(*page_, ToCoreKey(*event), text ? *text : std::string());
    if (verdict.leaveFocus)
        CommitEdit();
    if (verdict.emptyBox)
        editBox_->clear();
    return !verdict.pass;
}

bool ConfigurationPage::FilterListKey(QKeyEvent* event) {
    const int code = event->key();
    if ((code == Qt::Key_Return || code == Qt::Key_Enter || code == Qt::Key_F2) &&
        list_->currentRow() >= 0) {
        EditCurrentRow();
        return true;
    }
    return false;
}

bool ConfigurationPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::KeyPress)
        return FilterListKey(static_cast<QKeyEvent*>(event));
    if (watched == optionBox_ && optionBox_->isVisible())
        return FilterOptionEvent(event) || QWidget::eventFilter(watched, event);
    if (watched == editBox_) {
        if (event->type() == QEvent::KeyPress)
            return FilterEditKey(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusOut &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            CommitEdit();
        }
    } else if (watched == list_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            const QModelIndex index = list_->indexAt(mouse->position().toPoint());
            OnListClicked(index.isValid() ? index.row() : -1, index.column());
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ConfigurationPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    ApplyLayout();
}

void ConfigurationPage::ApplyLayout() {
    // Moving the controls under an open editor would leave it over the wrong cell: it commits.
    CommitEdit();
    if (QWidget* focus = QApplication::focusWidget(); focus && isAncestorOf(focus))
        list_->setFocus();
    const PageLayout layout = Layout(width(), height());
    for (const auto& [id, rect] : layout.controls) {
        if (auto* control = findChild<QWidget*>(QString::number(id), Qt::FindDirectChildrenOnly))
            control->setGeometry(rect.left, rect.top, rect.width, rect.height);
    }
    list_->setColumnWidth(0, layout.columnWidth);
    list_->setColumnWidth(1, layout.columnWidth);
    // An open option box stays open (only a choice or a click closes it) and moves with its cell.
    if (optionBox_->isVisible())
        optionBox_->setGeometry(ValueCell(page_->edit.editedRow));
}

void ConfigurationPage::PumpRunLog() {
    device_->run.Pump(*log_);
    emit RunProgressed(device_->run.Progress());
    if (!device_->run.Active())
        emit RunEnded();
}

}  // namespace ktp::app
