#include "app/LogBox.h"

#include <QFontDatabase>
#include <QScrollBar>
#include <QTextCursor>

#include "app/QtText.h"

namespace ktp::app {

LogBox::LogBox(QWidget* parent) : QPlainTextEdit(parent) {
    setReadOnly(true);
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setFixedPitch(true);
    font.setStyleHint(QFont::TypeWriter);
    setFont(font);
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
