#include "ui/dialogs/about_dialog.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "engine/text_forms.h"
#include "platform/clock.h"
#include "ui/common/dialog_look.h"
#include "ui/common/message_box.h"
#include "ui/dialogs/about_dialog_controls.h"
#include "ui/dialogs/artwork.h"
#include "ui/dialogs/version_texts.h"

namespace qtxfs::ui {

AboutDialog::AboutDialog(QWidget* parent) : DraggableDialog(parent) {
    setObjectName(ControlId(AboutDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("About RUZIdovuvov"));
    ApplyDialogLook(this);

    using enum AboutDialogControl;
    DialogTemplate t(this);
    t.SetClientSize(264, 181);

    QLabel* banner = t.Place(new QLabel(this), Banner, 0, 0, 264, 40);
    const QPixmap picture = AboutBanner(banner->size());
    if (picture.isNull()) {
        ShowBox(this, QStringLiteral("ERROR"), QStringLiteral("Failed to load Image for control."), BoxIcon::Error);
    } else {
        banner->setPixmap(picture);
    }

    const VersionTexts& version = ProgramVersionTexts();
    t.Label(ProductNameText, version.productName, 8, 44, 243, 11);
    t.Label(DescriptionText, version.productDescription, 8, 53, 243, 11);
    t.Label(VersionText, version.productVersion, 8, 62, 243, 11);
    t.Label(LegalNoticeText, version.legalNotice, 8, 71, 243, 20);
    t.Heading(UptimeHeading, QStringLiteral("System Uptime:"), 8, 145, 63, 11);
    uptime_ = t.Label(UptimeText, QString(), 72, 145, 112, 11);
    QPushButton* close = t.Button(CloseButton, QStringLiteral("&Close"), 216, 162, 40, 14);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    ShowUptime();
    timer_ = new QTimer(this);
    timer_->setObjectName(ControlId(UptimeTimer).Name());
    timer_->setInterval(kTickMilliseconds);
    connect(timer_, &QTimer::timeout, this, &AboutDialog::ShowUptime);
    timer_->start();
    CentreOnScreen(this);
}

void AboutDialog::ShowUptime() {
    uptime_->setText(QString::fromStdU16String(ElapsedTimeText(SystemUptimeMilliseconds())));
}

}  // namespace qtxfs::ui
