/*
 * Lays out the mail server, compression and line terminator settings on a page and keeps them in
 * step with OptionsAccess. The constructor creates the controls with starting values, then
 * FillOptionsPage replaces these with the stored ones. Edits stay in the controls while the page
 * lives, and the destructor hands them back through StoreOptionsPage. The OptionsAccess is held by
 * reference, so it must outlive the page. List settings travel as positions in their lists, which
 * ties the order of the entries to the stored values.
 */
#include "ui/dialogs/options_page.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolTip>

#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/dialogs/dialog_template.h"
#include "ui/dialogs/options_page_controls.h"

namespace qtxfs::ui {

namespace {
const QColor kHeadingColour(0, 57, 154);
}

OptionsPage::OptionsPage(OptionsAccess& access, QWidget* parent) : QWidget(parent), access_(access) {
    setObjectName(ControlId(OptionsPageControl::Page).Name());
    ApplyDialogLook(this);

    using enum OptionsPageControl;
    DialogTemplate t(this);
    t.SetClientSize(485, 252);
    t.Group(PageGroup, QStringLiteral("   Options   "), 1, 1, 482, 249);
    t.Label(IntroText,
            QStringLiteral("Configure the Simple Mail Transport Protocol (SMTP) Settings, and the file compression "
                           "settings."),
            7, 12, 469, 15);

    // The heading is created before its rule, because PlaceRuleUnder needs both.
    QLabel* smtpHeading = t.Heading(SmtpHeading, QStringLiteral("Simple Mail Transport Protocol (SMTP) Settings"), 20, 29, 198, 10);
    ApplyHeadingLook(smtpHeading, kHeadingColour);
    PlaceRuleUnder(t.Rule(SmtpRule, 22, 34, 413, 1), smtpHeading);
    t.Label(SmtpServerLabel, QStringLiteral("SMTP Server:"), 35, 43, 86, 9);
    smtpServer_ = t.Field(SmtpServerField, 121, 42, 84, 12);
    t.Label(SmtpPortLabel, QStringLiteral("SMTP Port No.:"), 35, 56, 86, 9);
    // The edit and its up-down control are one spin box; its edit keeps the edit's number.
    smtpPort_ = t.Place(new QSpinBox(this), SmtpPortNumber, 121, 55, 46 + 12, 12);
    // The range has to be set before a value: a spin box starts with 0 to 99 and would cut a
    // stored port of 587 down to 99. A stored 0 becomes 1.
    smtpPort_->setRange(1, 999999999);
    smtpPort_->setValue(25);
    // The spin box makes its line edit itself, so the edit is looked up among its children to be
    // given a name of its own.
    if (auto* edit = smtpPort_->findChild<QLineEdit*>()) edit->setObjectName(ControlId(SmtpPortField).Name());

    QLabel* compressionHeading = t.Heading(CompressionHeading, QStringLiteral("Compression Settings"), 20, 78, 93, 10);
    ApplyHeadingLook(compressionHeading, kHeadingColour);
    PlaceRuleUnder(t.Rule(CompressionRule, 22, 83, 413, 1), compressionHeading);
    t.Label(FormatLabel, QStringLiteral("Compression File Format:"), 35, 92, 86, 9);
    format_ = t.Place(new QComboBox(this), FormatList, 121, 91, 48, 12);
    // The position is what gets stored: 0 for ZIP, 1 for 7-ZIP. Reordering the entries would
    // change the meaning of settings already saved.
    format_->addItems({QStringLiteral("ZIP"), QStringLiteral("7-ZIP")});
    format_->setCurrentIndex(0);
    t.Label(RatioLabel, QStringLiteral("Compression Ratio:"), 35, 108, 82, 9);
    ratio_ = t.Place(new QSlider(Qt::Horizontal, this), RatioSlider, 118, 107, 128, 12);
    // The slider clamps what it is given, so a loaded 12 shows as 10 and is stored as 10.
    ratio_->setRange(0, 10);
    ratio_->setTickPosition(QSlider::TicksBelow);
    ratio_->setTickInterval(1);
    ratio_->setPageStep(2);
    // sliderMoved comes only while the user drags the handle, so filling the page with setValue
    // pops up no tooltip.
    connect(ratio_, &QSlider::sliderMoved, this, [this](int value) {
        QToolTip::showText(QCursor::pos(), QString::number(value), ratio_);
    });
    t.Label(RatioNote, QStringLiteral("0 - No Compression, 10 - Maximum Compression"), 121, 120, 151, 10);
    t.Label(TemporaryDirectoryLabel, QStringLiteral("Temporary Directory:"), 35, 133, 87, 9);
    temporaryDirectory_ = t.Field(TemporaryDirectoryField, 121, 132, 188, 12);
    // The path cannot be typed; the user changes it through the folder dialog of the button beside
    // it.
    temporaryDirectory_->setReadOnly(true);
    QPushButton* browse = t.Button(BrowseTemporaryDirectoryButton, QStringLiteral("..."), 309, 132, 16, 12);
    connect(browse, &QPushButton::clicked, this, &OptionsPage::BrowseForTemporaryDirectory);
    t.Label(TemporaryDirectoryNote, QStringLiteral("Make sure the temporary directory has sufficient space for compression."), 121, 146,
            231, 10);

    QLabel* terminatorHeading = t.Heading(LineTerminatorHeading, QStringLiteral("Line Terminator"), 20, 157, 72, 10);
    ApplyHeadingLook(terminatorHeading, kHeadingColour);
    PlaceRuleUnder(t.Rule(LineTerminatorRule, 22, 163, 416, 1), terminatorHeading);
    t.Label(LineTerminatorLabel, QStringLiteral("Line Terminator"), 35, 172, 87, 9);
    lineTerminator_ = t.Place(new QComboBox(this), LineTerminatorList, 121, 171, 128, 12);
    // Stored by position as well: 0 for \r, 1 for \n, 2 for both. The doubled backslashes make the
    // list show the escape as text.
    lineTerminator_->addItems({QStringLiteral("Carriage Return (\\r)"), QStringLiteral("New Line (\\n)"),
                               QStringLiteral("Carriage Return and New Line (\\r\\n)")});
    lineTerminator_->setCurrentIndex(2);

    // Runs once all controls exist, and overrides the port and list defaults set above.
    FillOptionsPage();
    smtpServer_->setFocus();
}

// The destructor body runs before QWidget deletes its children, so the controls can still be read
// here.
OptionsPage::~OptionsPage() { StoreOptionsPage(); }

void OptionsPage::FillOptionsPage() {
    const OptionsValues values = access_.Load();
    smtpServer_->setText(values.smtpServer);
    smtpPort_->setValue(values.smtpPort);
    // An index outside the list leaves it without a selection.
    format_->setCurrentIndex(values.compressionFormat >= 0 && values.compressionFormat < format_->count()
                                 ? values.compressionFormat
                                 : -1);
    ratio_->setValue(values.compressionRatio);
    temporaryDirectory_->setText(values.temporaryDirectory);
    // With three entries, 0 to 2 select a line, while 3 or a negative number gives -1. If the user
    // then picks nothing, StoreOptionsPage hands on that -1.
    lineTerminator_->setCurrentIndex(values.lineTerminator >= 0 && values.lineTerminator < lineTerminator_->count()
                                         ? values.lineTerminator
                                         : -1);
}

void OptionsPage::StoreOptionsPage() {
    // Starts from a fresh OptionsValues, not a loaded one, so a field added to the struct must be
    // copied here too, or Store receives its default.
    OptionsValues values;
    values.smtpServer = smtpServer_->text();
    values.smtpPort = smtpPort_->value();
    values.compressionFormat = format_->currentIndex();
    values.compressionRatio = ratio_->value();
    values.temporaryDirectory = temporaryDirectory_->text();
    values.lineTerminator = lineTerminator_->currentIndex();
    access_.Store(values);
}

void OptionsPage::BrowseForTemporaryDirectory() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.caption = QStringLiteral(
        "Select the compressiong temporary working directory.Make sure the selected directory/drive has sufficient "
        "space.");
    // The dialog is given the folder now shown as its directory.
    request.directory = temporaryDirectory_->text();
    const QString folder = AskForPath(this, request);
    // An empty answer means no folder was chosen, and the previous path stays.
    if (!folder.isEmpty()) temporaryDirectory_->setText(folder);
}

void OptionsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Repeats the constructor's focus request at each showing, so returning to the page puts the
    // cursor in the server field again.
    smtpServer_->setFocus();
}

}  // namespace qtxfs::ui
