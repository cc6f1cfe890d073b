// SPDX-License-Identifier: Apache-2.0
#include "app/BurnHexDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>

#include "app/ConfigurationPage.h"
#include "app/FileDialogs.h"
#include "app/FlashProgressBar.h"
#include "app/QtText.h"
#include "base/Text.h"
#include "generate/GenerateRun.h"
#include "generate/UsbPdRules.h"

namespace ktp::app {

namespace {

// Places controls by the dialog units of the dialog's layout, scaled by this font.
class DialogUnits {
  public:
    explicit DialogUnits(const QWidget& dialog) {
        const QFontMetrics metrics(dialog.font());
        // The average width of the letters, as dialog units are defined; this font's own
        // average character is narrower and would clip the button texts.
        x_ = metrics.horizontalAdvance(
                 QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
             52.0 / 4.0;
        y_ = metrics.height() / 8.0;
    }
    QRect Rect(int x, int y, int w, int h) const {
        return QRect(qRound(x * x_), qRound(y * y_), qRound(w * x_), qRound(h * y_));
    }

  private:
    double x_ = 1.5;
    double y_ = 1.625;
};

}  // namespace

BurnHexDlg::BurnHexDlg(ConfigurationPage& page, FileDialogs& dialogs, QWidget* parent)
    : QDialog(parent),
      logic_(page.Page().log, page.Page().workDir, page.Page().device, page.Page().hexLines,
             page.Session()),
      dialogs_(dialogs) {
    setObjectName(QStringLiteral("138"));
    setWindowTitle(tr("FW Programming"));
    const DialogUnits du(*this);
    const auto place = [&du](QWidget* widget, int x, int y, int w, int h, int id = 0) {
        widget->setGeometry(du.Rect(x, y, w, h));
        if (id != 0)
            widget->setObjectName(QString::number(id));
    };
    const auto button = [&](int id, const QString& text, int x, int y, int w, int h) {
        auto* b = new QPushButton(text, this);
        b->setAutoDefault(false);
        place(b, x, y, w, h, id);
        return b;
    };
    place(new QGroupBox(tr("Info"), this), 7, 7, 326, 52);
    place(new QLabel(tr("Source: "), this), 12, 20, 25, 8);
    source_ = new QComboBox(this);
    source_->addItems({tr("Using generate data"), tr("Using Hex File")});
    place(source_, 41, 18, 134, 13, 1012);
    place(new QLabel(tr("Port: "), this), 199, 20, 21, 8);
    port_ = new QComboBox(this);
    port_->addItems({QStringLiteral("0"), QStringLiteral("1")});
    place(port_, 224, 18, 27, 13, 1014);
    // The bank box and its label are kept hidden; the source still enables and disables it.
    auto* bankLabel = new QLabel(tr("Bank:"), this);
    place(bankLabel, 277, 20, 21, 8);
    bankLabel->hide();
    bank_ = new QComboBox(this);
    bank_->addItems({QStringLiteral("A"), QStringLiteral("B")});
    bank_->setCurrentIndex(1);
    place(bank_, 302, 18, 27, 13, 1013);
    bank_->hide();
    place(new QLabel(tr("File:"), this), 13, 43, 24, 8);
    file_ = new QLineEdit(this);
    place(file_, 41, 41, 222, 13, 1004);
    browse_ = button(1023, QStringLiteral("..."), 264, 40, 14, 15);
    start_ = button(1024, tr("Start"), 280, 40, 50, 15);
    place(new QGroupBox(tr("Other commands"), this), 7, 62, 326, 33);
    auto* readCrc = button(1028, tr("Read Customer CRC32"), 9, 73, 80, 15);
    auto* dump = button(1029, tr("Dump Registers"), 92, 73, 74, 15);
    auto* ocm = button(1027, tr("OCM version"), 213, 73, 50, 15);
    auto* clear = button(1021, tr("Clear"), 280, 73, 50, 15);
    auto* verify = new QCheckBox(tr("Verify"), this);
    place(verify, 7, 103, 38, 10, 1025);
    verify->hide();
    hiddenEdit_ = new QPlainTextEdit(this);
    place(hiddenEdit_, 7, 99, 326, 17, 1026);
    hiddenEdit_->hide();
    // The run's progress sits where the hidden controls are, left of "Exit".
    progress_ = new QProgressBar(this);
    place(progress_, 7, 100, 268, 13);
    progress_->setObjectName(QStringLiteral("progress"));
    auto* exit = button(1022, tr("Exit"), 281, 99, 50, 15);
    // What Start will program: its source, when it was made, whether it was saved, and the
    // CRC32 of each area, so that the chip can be compared with the file afterwards.
    place(new QGroupBox(tr("Start programs"), this), 7, 118, 326, 44);
    programs_ = new QLabel(this);
    programs_->setObjectName(QStringLiteral("programs"));
    programs_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    programs_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    place(programs_, 12, 129, 316, 31);
    setFixedSize(du.Rect(0, 0, 340, 168).size());

    connect(source_, &QComboBox::currentIndexChanged, this, [this](int index) {
        logic_.SelectSource(index);
        ShowState();
    });
    connect(port_, &QComboBox::currentIndexChanged, this,
            [this](int index) { logic_.SelectPort(index); });
    connect(file_, &QLineEdit::textEdited, this,
            [this](const QString& text) { logic_.SetFileText(text.toStdString()); });
    connect(browse_, &QPushButton::clicked, this, &BurnHexDlg::ChooseFile);
    connect(start_, &QPushButton::clicked, this, [this, &page] {
        DataList& project = page.Page();
        // Generated project is checked by the findings of the project state it was generated
        // from, not of the project open now; a project changed since is offered a new run.
        if (logic_.source() == ProgrammingDialog::kGeneratedSource) {
            if (ProjectChangedSinceGenerated(project)) {
                if (dialogs_.Ask(this, FromCore(RegenerateQuestion(project)), false) !=
                    FileDialogs::Reply::kYes) {
                    project.AppendLog(kProgramCancelledLine);
                    ShowOrigin(page);
                    return;
                }
                if (!BuildCustomerData(project)) {
                    ShowOrigin(page);
                    return;
                }
                logic_.SetGeneratedFrom(project.hexLinesSource);
                logic_.ReloadGenerated();
            }
            ShowOrigin(page);
            const std::string question = GeneratedDataQuestion(project);
            if (!question.empty() &&
                dialogs_.Ask(this, FromCore(question), false) != FileDialogs::Reply::kYes) {
                project.AppendLog(Format(kUsbPdCancelledFormat, "Program"));
                return;
            }
        } else if (logic_.startEnabled()) {
            // A HEX file is checked by its own records, as the chip will get them.
            const std::string question = HexFileDataQuestion(project);
            if (!question.empty() &&
                dialogs_.Ask(this, FromCore(question), false) != FileDialogs::Reply::kYes) {
                project.AppendLog(kHexFileRulesCancelledLine);
                return;
            }
        }
        logic_.PressStart();
        ShowState();
    });
    connect(clear, &QPushButton::clicked, this, [this] {
        logic_.PressClear();
        hiddenEdit_->clear();
    });
    connect(readCrc, &QPushButton::clicked, this, [this] { logic_.PressReadCustomerCrc(); });
    connect(dump, &QPushButton::clicked, this, [this] { logic_.PressDumpRegisters(); });
    connect(ocm, &QPushButton::clicked, this, [this] { logic_.PressOcmVersion(); });
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(&page, &ConfigurationPage::RunProgressed, this, &BurnHexDlg::ShowProgress);

    logic_.SetGeneratedFrom(page.Page().hexLinesSource);
    logic_.Open();
    ShowOrigin(page);
    ShowProgress(logic_.Progress());
}

void BurnHexDlg::ShowOrigin(ConfigurationPage& page) {
    const DataList& project = page.Page();
    logic_.SetGeneratedOrigin(project.hexLinesWhen, project.hexLinesSavedTo,
                              ProjectChangedSinceGenerated(project));
    ShowState();
}

void BurnHexDlg::ChooseFile() {
    const QString path =
        dialogs_.OpenFile(this, QStringLiteral("Hex File(*.hex)"), QStringLiteral("hex"));
    logic_.ChooseFile(ToPath(path));
    ShowState();
}

void BurnHexDlg::ShowState() {
    const QSignalBlocker blockSource(source_);
    source_->setCurrentIndex(logic_.source());
    const bool fileControls = logic_.fileControlsEnabled();
    // Programming the generated lines, the greyed file box names what they were made from.
    file_->setText(fileControls ? FromPath(logic_.fileText()) : FromCore(logic_.generatedFrom()));
    file_->setEnabled(fileControls);
    browse_->setEnabled(fileControls);
    bank_->setEnabled(fileControls);
    port_->setEnabled(logic_.portEnabled());
    start_->setEnabled(logic_.startEnabled());
    programs_->setText(FromCore(logic_.Description()).trimmed());
}

void BurnHexDlg::ShowProgress(FlashProgress progress) {
    ShowFlashProgress(*progress_, progress);
}

}  // namespace ktp::app
