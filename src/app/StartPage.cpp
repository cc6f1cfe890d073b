// SPDX-License-Identifier: Apache-2.0
#include "app/StartPage.h"

#include <QBuffer>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>

#include "app/QtText.h"
#include "config/PageLayout.h"
#include "project/StartDocument.h"

namespace ktp::app {

namespace {

// Loads the document and what it names only through the core's rules (regular files inside
// the data folder's Files/, bounded); anything refused is left out quietly and the page shows
// without it.
class StartBrowser : public QTextBrowser {
  public:
    StartBrowser(std::filesystem::path dataDir, QWidget* parent)
        : QTextBrowser(parent), dataDir_(std::move(dataDir)) {}

    QVariant loadResource(int type, const QUrl& name) override {
        const QUrl base = source().isEmpty()
                              ? QUrl::fromLocalFile(FromPath(dataDir_ / "Files" / "Start.xml"))
                              : source();
        const QUrl url = name.isRelative() ? base.resolved(name) : name;
        const auto bytes = url.isLocalFile() ? ReadStartFile(dataDir_, ToPath(url.toLocalFile()),
                                                             type == QTextDocument::HtmlResource)
                                             : std::nullopt;
        if (type == QTextDocument::ImageResource) {
            // Always an image: for a null one the document would load the file by its name
            // itself, past these rules. A refused or broken picture shows as nothing.
            if (const auto known = images_.find(url); known != images_.end())
                return known.value();
            QImage image;
            if (bytes) {
                // The size comes from the file's header; the pixels are decoded only when
                // they fit what the page's pictures may take together.
                QByteArray encoded(bytes->data(), static_cast<qsizetype>(bytes->size()));
                QBuffer buffer(&encoded);
                QImageReader reader(&buffer);
                const QSize size = reader.size();
                if (size.isValid() && budget_.Take(static_cast<uint64_t>(size.width()),
                                                   static_cast<uint64_t>(size.height())))
                    image = reader.read();
            }
            if (image.isNull()) {
                image = QImage(1, 1, QImage::Format_ARGB32);
                image.fill(Qt::transparent);
            }
            images_.insert(url, image);
            return image;
        }
        if (!bytes)
            return {};
        if (type == QTextDocument::HtmlResource) {
            // A new document starts with the whole budget.
            budget_.Reset();
            images_.clear();
        }
        return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
    }

  private:
    std::filesystem::path dataDir_;
    PictureBudget budget_;
    // A picture named many times is decoded once.
    QHash<QUrl, QImage> images_;
};

}  // namespace

StartPage::StartPage(const std::filesystem::path& dataDir, QWidget* parent) : QWidget(parent) {
    auto* go = new QPushButton(tr("Go"), this);
    go->setObjectName(QStringLiteral("1"));
    go->hide();

    browser_ = new StartBrowser(dataDir, this);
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
