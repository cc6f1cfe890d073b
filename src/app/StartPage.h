// SPDX-License-Identifier: Apache-2.0
// The Start page (dialog 102): Files/Start.xml of the working folder in a QTextBrowser (1005),
// and the hidden "Go" button (1) that does nothing.
#pragma once

#include <QWidget>
#include <filesystem>

class QTextBrowser;

namespace ktp::app {

class StartPage : public QWidget {
    Q_OBJECT
  public:
    // `dataDir`: the folder whose Files/Start.xml the page shows.
    StartPage(const std::filesystem::path& dataDir, QWidget* parent = nullptr);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QTextBrowser* browser_ = nullptr;
};

}  // namespace ktp::app
