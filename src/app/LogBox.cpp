// SPDX-License-Identifier: Apache-2.0
#include "app/LogBox.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QScrollBar>
#include <QTextCursor>

#include "app/QtText.h"

namespace ktp::app {

LogBox::LogBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFont(FixedPitchFont());
}

QFont FirstFixedPitch(const QList<QFont>& candidates) {
    for (const QFont& font : candidates) {
        if (QFontInfo(font).fixedPitch())
            return font;
    }
    return candidates.isEmpty() ? QFont() : candidates.back();
}

QFont FixedPitchFont() {
    // The system's fixed font is not fixed pitch everywhere: where a proportional family is
    // configured as "monospace", it and the generic family both resolve to it. Any installed
    // family that is fixed pitch then does (set-up installs DejaVu Sans Mono).
    QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    system.setFixedPitch(true);
    system.setStyleHint(QFont::TypeWriter);
    QFont monospace(QStringLiteral("monospace"), system.pointSize());
    monospace.setFixedPitch(true);
    monospace.setStyleHint(QFont::TypeWriter);
    QList<QFont> candidates{system, monospace};
    if (QFontInfo(system).fixedPitch())
        return system;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isFixedPitch(family)) {
            QFont font(family, system.pointSize());
            font.setStyleHint(QFont::TypeWriter);
            candidates.append(font);
        }
    }
    return FirstFixedPitch(candidates);
}

void LogBox::Append(std::string_view text) {
    QString shown = FromCore(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // A selection the user made that reaches the end would grow over the new text: it keeps
    // its ends, and the view stays where the user is reading.
    const bool selected = textCursor().hasSelection();
    const int anchor = textCursor().anchor();
    const int position = textCursor().position();
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(shown);
    if (selected) {
        QTextCursor kept(document());
        kept.setPosition(anchor);
        kept.setPosition(position, QTextCursor::KeepAnchor);
        const int scrolled = verticalScrollBar()->value();
        setTextCursor(kept);
        verticalScrollBar()->setValue(scrolled);
        return;
    }
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

}  // namespace ktp::app
