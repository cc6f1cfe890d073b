// SPDX-License-Identifier: Apache-2.0
// The file-dialog seam for the window's tests: answers from a list (an empty answer, a cancel,
// once the list is used up) and remembers what was asked.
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
    QString Answer(const QString& question) {
        asked.append(question);
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    QStringList answers;
    QStringList asked;
};

}  // namespace ktp::app
