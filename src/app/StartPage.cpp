// SPDX-License-Identifier: Apache-2.0
#include "app/StartPage.h"

#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

#include "app/QtText.h"
#include "config/PageLayout.h"

namespace ktp::app {

StartPage::StartPage(const std::filesystem::path& dataDir, QWidget* parent) : QWidget(parent) {
    auto* go = new QPushButton(tr("Go"), this);
    go->setObjectName(QStringLiteral("1"));
    go->hide();

    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("1005"));
    browser_->setOpenExternalLinks(true);
    // The document is looked for below the data folder (the working folder, or the installed
    // data when the working folder has no Files/). A missing document leaves the page empty; the
    // document is written as XHTML, which the browser reads as HTML whatever its extension.
    const std::filesystem::path document = dataDir / "Files" / "Start.xml";
    std::error_code ec;
    if (std::filesystem::is_regular_file(document, ec))
        browser_->setSource(QUrl::fromLocalFile(FromPath(document)), QTextDocument::HtmlResource);
}

void StartPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const Rect r = LayoutStartPage(width(), height());
    browser_->setGeometry(r.left, r.top, r.width, r.height);
}

}  // namespace ktp::app
