#include "ui/pages/options_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QToolTip>

#include "delivery/smtp_ports.h"
#include "platform/run_control.h"
#include "ui/common/dialog_look.h"
#include "ui/common/dialog_template.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_box.h"
#include "ui/pages/options_page_controls.h"

namespace qtxfs::ui {

namespace {

// Index 0 stores the empty type (no login); the others store their own text.
const QStringList kAuthTypes{QStringLiteral("None"), QStringLiteral("PLAIN"), QStringLiteral("LOGIN"),
                             QStringLiteral("CRAM-MD5")};

int AuthTypeIndex(const QString& type) {
    if (type.isEmpty()) return 0;
    for (int i = 1; i < kAuthTypes.size(); ++i)
        if (type.compare(kAuthTypes[i], Qt::CaseInsensitive) == 0) return i;
    return -1;
}

const QString kTestText = QStringLiteral("&Test");
const QString kStopText = QStringLiteral("&Stop");
}  // namespace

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

    QLabel* smtpHeading =
        t.Heading(SmtpHeading, QStringLiteral("Simple Mail Transport Protocol (SMTP) Settings"), 20, 29, 198, 10);
    ApplyHeadingLook(smtpHeading);
    PlaceRuleUnder(t.Rule(SmtpRule, 22, 34, 413, 1), smtpHeading);
    t.Label(SmtpServerLabel, QStringLiteral("SMTP Server:"), 35, 43, 86, 9);
    smtpServer_ = t.Field(SmtpServerField, 121, 42, 84, 12);
    t.Label(SmtpPortLabel, QStringLiteral("SMTP Port No.:"), 35, 56, 86, 9);
    // The edit and its up-down control are one spin box; its edit keeps the edit's number.
    smtpPort_ = t.Place(new QSpinBox(this), SmtpPortNumber, 121, 55, 46 + 12, 12);
    smtpPort_->setRange(1, 65535);
    smtpPort_->setValue(25);
    if (auto* edit = smtpPort_->findChild<QLineEdit*>()) edit->setObjectName(ControlId(SmtpPortField).Name());
    t.Label(SmtpSecurityLabel, QStringLiteral("Security:"), 35, 69, 86, 9);
    security_ = t.Place(new QComboBox(this), SmtpSecurityList, 121, 68, 84, 12);
    security_->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
    // Only the user's choice moves the port, not the settings filling the list.
    connect(security_, &QComboBox::activated, this,
            [this](int mode) { smtpPort_->setValue(SmtpPortForSecurity(smtpPort_->value(), mode)); });
    allowPlainAuth_ = t.Place(new QCheckBox(QStringLiteral("Allow login without TLS (local relay only)"), this),
                              SmtpAllowPlainAuthCheck, 35, 81, 185, 10);

    // The account, beside the connection.
    t.Label(SmtpAuthLabel, QStringLiteral("Authentication:"), 222, 43, 60, 9);
    authType_ = t.Place(new QComboBox(this), SmtpAuthList, 285, 42, 84, 12);
    authType_->addItems(kAuthTypes);
    t.Label(SmtpLoginLabel, QStringLiteral("Login:"), 222, 56, 60, 9);
    login_ = t.Field(SmtpLoginField, 285, 55, 84, 12);
    t.Label(SmtpPasswordLabel, QStringLiteral("Password:"), 222, 69, 60, 9);
    password_ = t.Field(SmtpPasswordField, 285, 68, 84, 12);
    password_->setEchoMode(QLineEdit::Password);
    passwordWarning_ = t.Label(
        SmtpPasswordWarning, QStringLiteral("The password travels in clear: choose STARTTLS or TLS."), 222, 81, 250, 9);
    ApplyWarningLook(passwordWarning_);
    for (QComboBox* list : {security_, authType_})
        connect(list, &QComboBox::currentIndexChanged, this, &OptionsPage::ShowPasswordWarning);
    test_ = t.Button(SmtpTestButton, kTestText, 375, 67, 50, 14);
    connect(test_, &QPushButton::clicked, this, &OptionsPage::OnTestButton);

    QLabel* compressionHeading = t.Heading(CompressionHeading, QStringLiteral("Compression Settings"), 20, 91, 93, 10);
    ApplyHeadingLook(compressionHeading);
    PlaceRuleUnder(t.Rule(CompressionRule, 22, 96, 413, 1), compressionHeading);
    t.Label(FormatLabel, QStringLiteral("Compression File Format:"), 35, 105, 86, 9);
    format_ = t.Place(new QComboBox(this), FormatList, 121, 104, 48, 12);
    format_->addItems({QStringLiteral("ZIP"), QStringLiteral("7-ZIP")});
    format_->setCurrentIndex(0);
    t.Label(RatioLabel, QStringLiteral("Compression Ratio:"), 35, 121, 82, 9);
    ratio_ = t.Place(new QSlider(Qt::Horizontal, this), RatioSlider, 118, 120, 128, 12);
    ratio_->setRange(0, 10);
    ratio_->setTickPosition(QSlider::TicksBelow);
    ratio_->setTickInterval(1);
    ratio_->setPageStep(2);
    connect(ratio_, &QSlider::sliderMoved, this,
            [this](int value) { QToolTip::showText(QCursor::pos(), QString::number(value), ratio_); });
    t.Label(RatioNote, QStringLiteral("0 - No Compression, 10 - Maximum Compression"), 121, 133, 151, 10);
    t.Label(TemporaryDirectoryLabel, QStringLiteral("Temporary Directory:"), 35, 146, 87, 9);
    temporaryDirectory_ = t.Field(TemporaryDirectoryField, 121, 145, 188, 12);
    temporaryDirectory_->setReadOnly(true);
    QPushButton* browse = t.Button(BrowseTemporaryDirectoryButton, QStringLiteral("..."), 309, 145, 16, 12);
    connect(browse, &QPushButton::clicked, this, &OptionsPage::BrowseForTemporaryDirectory);
    t.Label(TemporaryDirectoryNote,
            QStringLiteral("Make sure the temporary directory has sufficient space for compression."), 121, 159, 231,
            10);

    QLabel* terminatorHeading = t.Heading(LineTerminatorHeading, QStringLiteral("Line Terminator"), 20, 170, 72, 10);
    ApplyHeadingLook(terminatorHeading);
    PlaceRuleUnder(t.Rule(LineTerminatorRule, 22, 176, 416, 1), terminatorHeading);
    t.Label(LineTerminatorLabel, QStringLiteral("Line Terminator"), 35, 185, 87, 9);
    lineTerminator_ = t.Place(new QComboBox(this), LineTerminatorList, 121, 184, 128, 12);
    lineTerminator_->addItems({QStringLiteral("Carriage Return (\\r)"), QStringLiteral("New Line (\\n)"),
                               QStringLiteral("Carriage Return and New Line (\\r\\n)")});
    lineTerminator_->setCurrentIndex(2);

    FillOptionsPage();
    smtpServer_->setFocus();
}

OptionsPage::~OptionsPage() {
    if (SmtpTestRunning()) {
        // The library looks at the cancel at least every 200 ms; its outcome is dropped with the page.
        testControl_->Cancel();
        testThread_.join();
        QApplication::restoreOverrideCursor();
    }
    StoreOptionsPage();
}

void OptionsPage::FillOptionsPage() {
    const OptionsValues values = access_.Load();
    smtpServer_->setText(values.smtpServer);
    smtpPort_->setValue(values.smtpPort);
    security_->setCurrentIndex(
        values.smtpSecurity >= 0 && values.smtpSecurity < security_->count() ? values.smtpSecurity : -1);
    allowPlainAuth_->setChecked(values.smtpAllowPlainAuth);
    // A type the list lacks shows no selection and is stored back as it came.
    authType_->setCurrentIndex(AuthTypeIndex(values.smtpAuthType));
    unlistedAuthType_ = authType_->currentIndex() < 0 ? values.smtpAuthType : QString();
    login_->setText(values.smtpLogin);
    storedPassword_ = values.smtpStoredPassword;
    password_->setText(values.smtpStoredPassword);
    // An index outside the list leaves it without a selection.
    format_->setCurrentIndex(
        values.compressionFormat >= 0 && values.compressionFormat < format_->count() ? values.compressionFormat : -1);
    ratio_->setValue(values.compressionRatio);
    temporaryDirectory_->setText(values.temporaryDirectory);
    lineTerminator_->setCurrentIndex(
        values.lineTerminator >= 0 && values.lineTerminator < lineTerminator_->count() ? values.lineTerminator : -1);
    ShowPasswordWarning();
}

void OptionsPage::ShowPasswordWarning() {
    passwordWarning_->setVisible(security_->currentIndex() == 0 && !ChosenAuthType().isEmpty());
}

std::optional<QString> OptionsPage::TypedPassword() const {
    // The box shows the stored form; any other text is a password the user typed.
    if (password_->text() == storedPassword_) return std::nullopt;
    return password_->text();
}

QString OptionsPage::ChosenAuthType() const {
    const int index = authType_->currentIndex();
    return index < 0 ? unlistedAuthType_ : index == 0 ? QString() : kAuthTypes[index];
}

void OptionsPage::StoreOptionsPage() {
    OptionsValues values;
    values.smtpServer = smtpServer_->text();
    values.smtpPort = smtpPort_->value();
    values.smtpSecurity = security_->currentIndex();
    values.smtpAllowPlainAuth = allowPlainAuth_->isChecked();
    values.smtpAuthType = ChosenAuthType();
    values.smtpLogin = login_->text();
    values.smtpStoredPassword = storedPassword_;
    values.compressionFormat = format_->currentIndex();
    values.compressionRatio = ratio_->value();
    values.temporaryDirectory = temporaryDirectory_->text();
    values.lineTerminator = lineTerminator_->currentIndex();
    const std::optional<QString> typed = TypedPassword();
    const QString error = access_.Store(values, typed);
    if (!error.isEmpty()) {
        // A typed password that cannot be protected must not vanish without a word; the box
        // keeps it, so the next store tries again.
        ShowBox(this, QStringLiteral("Error"), error, BoxIcon::Error);
        return;
    }
    if (!typed) return;
    // From now on the box shows the new stored form, as after a fill.
    storedPassword_ = access_.Load().smtpStoredPassword;
    password_->setText(storedPassword_);
}

void OptionsPage::OnTestButton() {
    if (!SmtpTestRunning()) {
        StartSmtpTest();
        return;
    }
    testAbandoned_ = true;
    testControl_->Cancel();
    test_->setEnabled(false);  // until the worker has returned
}

void OptionsPage::StartSmtpTest() {
    SmtpTestValues values;
    values.server = smtpServer_->text();
    values.port = smtpPort_->value();
    values.security = security_->currentIndex();
    values.allowPlainAuth = allowPlainAuth_->isChecked();
    values.authType = ChosenAuthType();
    values.login = login_->text();
    values.typedPassword = TypedPassword();
    testAsksLogin_ = !values.authType.isEmpty();
    SmtpTestJob job = access_.PrepareSmtpTest(values);

    testControl_ = std::make_unique<RunControl>();
    testAbandoned_ = false;
    QApplication::setOverrideCursor(Qt::BusyCursor);
    test_->setText(kStopText);
    testThread_ = std::thread([this, job = std::move(job), control = testControl_.get()] {
        const SmtpTestOutcome outcome = job(*control);
        // Queued to the page's thread; dropped if the page is gone by then.
        QMetaObject::invokeMethod(
            this, [this, outcome] { FinishSmtpTest(outcome); }, Qt::QueuedConnection);
    });
}

void OptionsPage::FinishSmtpTest(const SmtpTestOutcome& outcome) {
    testThread_.join();
    QApplication::restoreOverrideCursor();
    test_->setText(kTestText);
    test_->setEnabled(true);
    if (testAbandoned_) return;
    if (outcome.connected) {
        // The library logs in whenever it is given a type, and fails when it cannot; without a
        // type nothing about the account was tried, and the box must not suggest otherwise.
        ShowBox(this, QStringLiteral("Confirmation"),
                testAsksLogin_ ? QStringLiteral("Connected to the SMTP server and logged in successfully.")
                               : QStringLiteral("Connected to the SMTP server successfully. No login was tried: "
                                                "no authentication type is chosen."),
                BoxIcon::Information);
    } else {
        ShowBox(this, QStringLiteral("Error"), outcome.errorText, BoxIcon::Error);
    }
}

void OptionsPage::BrowseForTemporaryDirectory() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.caption = QStringLiteral(
        "Select the compressiong temporary working directory.Make sure the selected directory/drive has sufficient "
        "space.");
    request.directory = temporaryDirectory_->text();
    const QString folder = AskForPath(this, request);
    if (!folder.isEmpty()) temporaryDirectory_->setText(folder);
}

void OptionsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    smtpServer_->setFocus();
}

}  // namespace qtxfs::ui
