/*
 * Builds the About box from top to bottom: the banner, the version texts, the uptime row and the
 * close button. The constructor fills the uptime label once, then a repeating timer owned by the
 * dialog calls ShowUptime to rewrite it. The label has to exist before the first ShowUptime call,
 * and the dialog is fitted to the screen last, when its contents are complete.
 */
#include "ui/dialogs/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "engine/text_forms.h"
#include "platform/clock.h"
#include "ui/common/dialog_look.h"
#include "ui/common/layout_controls.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/about_dialog_controls.h"
#include "ui/dialogs/artwork.h"
#include "ui/dialogs/version_texts.h"

namespace qtxfs::ui {

AboutDialog::AboutDialog(QWidget* parent) : DraggableDialog(parent) {
    setObjectName(ControlId(AboutDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("About QTXFileSplitter"));
    ApplyDialogLook(this);

    using enum AboutDialogControl;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The banner paints its own dark band with light text: readable on any palette.
    auto* banner = new QLabel(this);
    banner->setObjectName(ControlId(Banner).Name());
    banner->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Drawn for the screen's pixel density, so it stays sharp at 200 %.
    const qreal density = devicePixelRatioF();
    // At density 2 the 398 x 66 banner is drawn with 796 x 132 pixels.
    QPixmap picture = AboutBanner(kAboutBannerSize * density);
    if (picture.isNull()) {
        ShowBox(this, QStringLiteral("The About picture could not be loaded."), BoxIcon::Error);
    } else {
        // Without the ratio the label would take the pixels for layout units and show only the top
        // left part of a dense picture.
        picture.setDevicePixelRatio(density);
        banner->setPixmap(picture);
        banner->setFixedSize(kAboutBannerSize);
    }
    outer->addWidget(banner);

    auto* body = new QVBoxLayout();
    body->setContentsMargins(12, 6, 12, 12);
    const VersionTexts& version = ProgramVersionTexts();
    body->addWidget(MakeLabel(this, ProductNameText, version.productName));
    body->addWidget(MakeLabel(this, DescriptionText, version.productDescription, true));
    body->addWidget(MakeLabel(this, VersionText, version.productVersion));
    body->addWidget(MakeLabel(this, LegalNoticeText, version.legalNotice, true));
    body->addStretch(1);
    auto* uptimeRow = new QHBoxLayout();
    uptimeRow->addWidget(MakeHeading(this, UptimeHeading, QStringLiteral("System Uptime:")));
    uptime_ = MakeLabel(this, UptimeText, QString());
    uptimeRow->addWidget(uptime_, 1);
    body->addLayout(uptimeRow);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    QPushButton* close = MakeButton(this, CloseButton, QStringLiteral("&Close"));
    buttons->addWidget(close);
    body->addLayout(buttons);
    outer->addLayout(body, 1);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    // Roughly the first design's height, so the texts have room to breathe.
    setMinimumWidth(kAboutBannerSize.width());

    // Filled before the timer starts, else the label would stay empty for the first 888 ms; this
    // also lets FitOnScreen measure the row with its text.
    ShowUptime();
    timer_ = new QTimer(this);
    timer_->setObjectName(ControlId(UptimeTimer).Name());
    timer_->setInterval(kTickMilliseconds);
    connect(timer_, &QTimer::timeout, this, &AboutDialog::ShowUptime);
    timer_->start();
    FitOnScreen(this);
}

void AboutDialog::ShowUptime() {
    uptime_->setText(QString::fromStdU16String(ElapsedTimeText(SystemUptimeMilliseconds())));
}

}  // namespace qtxfs::ui
