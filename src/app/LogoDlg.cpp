// SPDX-License-Identifier: Apache-2.0
#include "app/LogoDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/LogBox.h"
#include "update/AutoUpdate.h"

namespace ktp::app {

LogoDlg::LogoDlg(AutoUpdate& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("139"));
    setWindowTitle(tr("Auto Update"));
    // The file list is added to like the message log: at its end, scrolled into view.
    auto* files = new LogBox(this);
    files->setObjectName(QStringLiteral("1004"));
    files->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    files->Append(logic_.FileListText());
    auto* yes = new QPushButton(tr("Yes"), this);
    yes->setObjectName(QStringLiteral("1027"));
    yes->setDefault(true);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("1018"));
    cancel->setAutoDefault(false);
    connect(yes, &QPushButton::clicked, this, &LogoDlg::Yes);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(new QLabel(tr("Update?"), this));
    buttons->addStretch();
    buttons->addWidget(yes);
    buttons->addWidget(cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("New update avalaible ..."), this));
    layout->addWidget(files, 1);
    layout->addLayout(buttons);
    resize(360, 240);
}

void LogoDlg::Yes() {
    const bool started = logic_.Yes();
    findChild<QPushButton*>(QStringLiteral("1027"))->setEnabled(logic_.yesEnabled);
    if (started)
        accept();
}

}  // namespace ktp::app
