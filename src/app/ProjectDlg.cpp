// SPDX-License-Identifier: Apache-2.0
#include "app/ProjectDlg.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/QtText.h"
#include "project/ChipModels.h"

namespace ktp::app {

namespace {

// Builds a flat, one-column command list whose rows can be picked several at a time. The number
// becomes the object name, which is how findChild finds the widget; the screenshot tour finds the
// lists this way.
QTreeWidget* CommandList(int id, QWidget* parent) {
    auto* list = new QTreeWidget(parent);
    list->setObjectName(QString::number(id));
    list->setHeaderLabels({QObject::tr("Command")});
    // One column, as wide as the list: no horizontal scrolling for the command names.
    list->header()->setStretchLastSection(true);
    list->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Rows are only top-level items, so no space is kept for branch marks.
    list->setRootIsDecorated(false);
    list->setUniformRowHeights(true);
    // Shift and Ctrl clicks mark several rows, and SelectedPositions reports each of them.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    return list;
}

QPushButton* Button(int id, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::number(id));
    // Enter never presses a button just because it has focus; only Create, made the default below,
    // answers it.
    button->setAutoDefault(false);
    return button;
}

QGroupBox* Framed(int id, const QString& title, QWidget* content, QWidget* parent) {
    auto* group = new QGroupBox(title, parent);
    group->setObjectName(QString::number(id));
    auto* layout = new QVBoxLayout(group);
    layout->addWidget(content);
    return group;
}

}  // namespace

ProjectDlg::ProjectDlg(DataList& page, ProjectDialogState& state, QWidget* parent)
    : QDialog(parent), logic_(page, state) {
    setWindowTitle(tr("Project"));
    setObjectName(QStringLiteral("137"));

    model_ = new QComboBox(this);
    model_->setObjectName(QStringLiteral("1017"));
    supported_ = CommandList(1021, this);
    selected_ = CommandList(1012, this);
    auto* add = Button(1020, tr("Add"), this);
    auto* remove = Button(1022, tr("Remove"), this);
    auto* create = Button(1019, tr("Create"), this);
    auto* exit = Button(1018, tr("Exit"), this);
    create->setDefault(true);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(tr("Project:"), this));
    top->addWidget(model_);
    top->addStretch();
    auto* lists = new QGridLayout;
    lists->addWidget(Framed(1016, tr("All supported commands"), supported_, this), 0, 0);
    lists->addWidget(Framed(1023, tr("Selected command"), selected_, this), 0, 2);
    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(add);
    moves->addWidget(remove);
    moves->addStretch();
    lists->addLayout(moves, 0, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(create);
    bottom->addWidget(exit);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(lists, 1);
    layout->addLayout(bottom);
    resize(820, 480);

    // The logic is initialised before the box is filled, since the model names and the current
    // index are read from it.
    logic_.Initialise();
    {
        // Signals of the box are held while it is filled and set to the logic's index, so this
        // setup reports no change of model.
        const QSignalBlocker blocker(model_);
        // The models of the data folder's lists, a model's row being its number.
        for (const ChipModel& model : logic_.models().Models())
            model_->addItem(FromCore(model.name));
        model_->setCurrentIndex(logic_.modelIndex());
    }
    // The lists are filled for the chosen model before any handler is connected, so the first
    // selections recorded come from ShowRows itself.
    ShowRows();

    // The logic changes the model first; ShowRows then redraws both lists from its new rows.
    connect(model_, &QComboBox::currentIndexChanged, this, [this](int index) {
        logic_.ModelChange(index);
        ShowRows();
    });
    // The recorded selection is always what the list shows selected, so that Add and Remove
    // act on the rows the user sees marked, never on rows of an earlier listing.
    connect(supported_, &QTreeWidget::itemSelectionChanged, this,
            [this] { logic_.RecordSupportedSelection(SelectedPositions(*supported_)); });
    connect(selected_, &QTreeWidget::itemSelectionChanged, this,
            [this] { logic_.RecordSelectedSelection(SelectedPositions(*selected_)); });
    // Add and Remove act on the positions last recorded; ShowRows then shows the moved rows.
    connect(add, &QPushButton::clicked, this, [this] {
        logic_.Add();
        ShowRows();
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        logic_.Remove();
        ShowRows();
    });
    // A false result keeps the dialog open; only a successful Create closes it with accept.
    connect(create, &QPushButton::clicked, this, [this] {
        if (logic_.Create())
            accept();
    });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
}

// Returns the row numbers of the marked top-level items in rising order, for example {0, 2} when
// the first and third rows are marked, and an empty vector when none is.
std::vector<int> ProjectDlg::SelectedPositions(const QTreeWidget& list) {
    std::vector<int> positions;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        if (list.topLevelItem(i)->isSelected())
            positions.push_back(i);
    }
    return positions;
}

void ProjectDlg::ShowRows() {
    // A list that already shows the same texts in the same order is left untouched; otherwise it
    // is cleared and refilled, which drops its selection.
    const auto fill = [](QTreeWidget& list, const std::vector<std::string>& rows) {
        // The supported list keeps its selection while only the selected list changes.
        if (list.topLevelItemCount() == static_cast<int>(rows.size())) {
            bool same = true;
            for (int i = 0; same && i < list.topLevelItemCount(); ++i)
                same = list.topLevelItem(i)->text(0) == FromCore(rows[static_cast<size_t>(i)]);
            if (same)
                return;
        }
        list.clear();
        for (const std::string& row : rows)
            list.addTopLevelItem(new QTreeWidgetItem(QStringList{FromCore(row)}));
    };
    fill(*supported_, logic_.supportedRows());
    fill(*selected_, logic_.selectedRows());
    // Both selections are recorded again after filling, so the logic's positions match the rows
    // now shown, including a list that was rebuilt with nothing marked.
    logic_.RecordSupportedSelection(SelectedPositions(*supported_));
    logic_.RecordSelectedSelection(SelectedPositions(*selected_));
}

}  // namespace ktp::app
