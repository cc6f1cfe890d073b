// SPDX-License-Identifier: Apache-2.0
#include "app/LogoDlg.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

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
    // Every name is shown whole: the dialog is as wide as the longest line (within the
    // screen), and a line longer still wraps rather than being cut.
    files->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    files->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    int longest = 0;
    for (const QString& line : files->toPlainText().split(QLatin1Char('\n')))
        longest = std::max(longest, files->fontMetrics().horizontalAdvance(line));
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
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int room = screen ? screen->availableGeometry().width() * 9 / 10 : 1024;
    resize(std::clamp(longest + 80, 360, std::max(360, room)), 240);
}

void LogoDlg::Yes() {
    const bool started = logic_.Yes();
    findChild<QPushButton*>(QStringLiteral("1027"))->setEnabled(logic_.yesEnabled);
    if (started)
        accept();
}

}  // namespace ktp::app
