// SPDX-License-Identifier: Apache-2.0
// The file-dialog and question seam for the window's tests: answers from a list (an empty
// answer, a cancel, once the list is used up; "yes", "no" or "cancel" for a question) and
// remembers what was asked.
#pragma once

#include <QStringList>

#include "app/FileDialogs.h"

namespace ktp::app {

class ScriptedDialogs : public FileDialogs {
  public:
    QString OpenFile(QWidget*, const QString& filter, const QString& extension) override {
        return Answer("open " + filter + " " + extension);
    }
    QString SaveFile(QWidget*, const QString& filter, const QString& extension) override {
        return Answer("save " + filter + " " + extension);
    }
    FileDialogs::Reply Ask(QWidget*, const QString& question, bool save) override {
        const QString answer = Answer((save ? "save? " : "ask ") + question);
        if (answer == "yes")
            return FileDialogs::Reply::kYes;
        if (answer == "no")
            return FileDialogs::Reply::kNo;
        return save ? FileDialogs::Reply::kCancel : FileDialogs::Reply::kNo;
    }
    QString Answer(const QString& question) {
        asked.append(question);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList answers;
    QStringList asked;
};

}  // namespace ktp::app
