#include "ui/pages/options_page.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include "delivery/smtp_ports.h"
#include "platform/run_control.h"
#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/layout_controls.h"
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
const QString kStopText = QStringLiteral("S&top");

// What the password box shows while a password is stored: always the same length, and made of a
// character nobody types, so it is never taken for a password.
constexpr QChar kPasswordMaskCharacter(0x2063);
const QString kPasswordMask(8, kPasswordMaskCharacter);
}  // namespace

OptionsPage::OptionsPage(OptionsAccess& access, QWidget* parent) : QWidget(parent), access_(access) {
    setObjectName(ControlId(OptionsPageControl::Page).Name());
    ApplyDialogLook(this);

    using enum OptionsPageControl;
    auto* group = MakeGroup(this, PageGroup, QStringLiteral("Options"));
    auto* pageLayout = new QVBoxLayout(this);
    pageLayout->setContentsMargins(2, 2, 2, 2);
    pageLayout->addWidget(group);
    auto* column = new QVBoxLayout(group);
    // Tight rows, so the page fits a scaled screen whole.
    column->setSpacing(3);
    column->addWidget(MakeLabel(group, IntroText,
                                QStringLiteral("Configure the Simple Mail Transfer Protocol (SMTP) settings, and the "
                                               "file compression settings."),
                                true));
    auto section = [&](ControlId heading, ControlId rule, const QString& text) {
        column->addWidget(MakeHeading(group, heading, text));
        column->addWidget(MakeRule(group, rule));
    };
    // A label that moves the focus to its field with its mnemonic.
    auto labelFor = [&](ControlId id, const QString& text, QWidget* buddy) {
        QLabel* label = MakeLabel(group, id, text);
        label->setBuddy(buddy);
        return label;
    };

    section(SmtpHeading, SmtpRule, QStringLiteral("Simple Mail Transfer Protocol (SMTP) Settings"));
    auto* smtp = new QGridLayout;
    smtp->setColumnMinimumWidth(2, 12);
    smtp->setColumnStretch(1, 1);
    smtp->setColumnStretch(4, 1);
    smtp->setVerticalSpacing(3);
    column->addLayout(smtp);
    smtpServer_ = MakeField(group, SmtpServerField);
    smtp->addWidget(labelFor(SmtpServerLabel, QStringLiteral("SMTP Se&rver:"), smtpServer_), 0, 0);
    smtp->addWidget(smtpServer_, 0, 1);
    // The edit and its up-down control are one spin box; its edit keeps the edit's number.
    smtpPort_ = new QSpinBox(group);
    smtpPort_->setObjectName(ControlId(SmtpPortNumber).Name());
    smtpPort_->setRange(1, 65535);
    smtpPort_->setValue(25);
    if (auto* edit = smtpPort_->findChild<QLineEdit*>()) edit->setObjectName(ControlId(SmtpPortField).Name());
    smtp->addWidget(labelFor(SmtpPortLabel, QStringLiteral("SMTP &Port No.:"), smtpPort_), 1, 0);
    smtp->addWidget(smtpPort_, 1, 1, Qt::AlignLeft);
    security_ = new QComboBox(group);
    security_->setObjectName(ControlId(SmtpSecurityList).Name());
    security_->addItems({QStringLiteral("None"), QStringLiteral("STARTTLS"), QStringLiteral("TLS")});
    smtp->addWidget(labelFor(SmtpSecurityLabel, QStringLiteral("Se&curity:"), security_), 2, 0);
    smtp->addWidget(security_, 2, 1);
    // Only the user's choice moves the port, not the settings filling the list.
    connect(security_, &QComboBox::activated, this,
            [this](int mode) { smtpPort_->setValue(SmtpPortForSecurity(smtpPort_->value(), mode)); });
    allowPlainAuth_ = new QCheckBox(QStringLiteral("&Allow login without TLS (local relay only)"), group);
    allowPlainAuth_->setObjectName(ControlId(SmtpAllowPlainAuthCheck).Name());
    smtp->addWidget(allowPlainAuth_, 3, 0, 1, 2);

    // The account, beside the connection.
    authType_ = new QComboBox(group);
    authType_->setObjectName(ControlId(SmtpAuthList).Name());
    authType_->addItems(kAuthTypes);
    smtp->addWidget(labelFor(SmtpAuthLabel, QStringLiteral("A&uthentication:"), authType_), 0, 3);
    smtp->addWidget(authType_, 0, 4);
    login_ = MakeField(group, SmtpLoginField);
    smtp->addWidget(labelFor(SmtpLoginLabel, QStringLiteral("Lo&gin:"), login_), 1, 3);
    smtp->addWidget(login_, 1, 4);
    password_ = MakeField(group, SmtpPasswordField);
    password_->setEchoMode(QLineEdit::Password);
    // Typing into the mask starts a new password; the mask's characters are no part of it.
    connect(password_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!text.contains(kPasswordMaskCharacter)) return;
        QString typed = text;
        typed.remove(kPasswordMaskCharacter);
        password_->setText(typed);
    });
    smtp->addWidget(labelFor(SmtpPasswordLabel, QStringLiteral("Pass&word:"), password_), 2, 3);
    smtp->addWidget(password_, 2, 4);
    test_ = MakeButton(group, SmtpTestButton, kTestText);
    connect(test_, &QPushButton::clicked, this, &OptionsPage::OnTestButton);
    smtp->addWidget(test_, 2, 5);
    passwordWarning_ = MakeLabel(group, SmtpPasswordWarning,
                                 QStringLiteral("The password travels in clear: choose STARTTLS or TLS."), true);
    ApplyWarningLook(passwordWarning_);
    smtp->addWidget(passwordWarning_, 3, 3, 1, 3);
    for (QComboBox* list : {security_, authType_})
        connect(list, &QComboBox::currentIndexChanged, this, &OptionsPage::ShowPasswordWarning);
    connect(authType_, &QComboBox::currentIndexChanged, this, &OptionsPage::EnableAccountFields);

    section(CompressionHeading, CompressionRule, QStringLiteral("Compression Settings"));
    auto* compression = new QGridLayout;
    compression->setColumnStretch(1, 1);
    compression->setVerticalSpacing(3);
    column->addLayout(compression);
    format_ = new QComboBox(group);
    format_->setObjectName(ControlId(FormatList).Name());
    format_->addItems({QStringLiteral("ZIP"), QStringLiteral("7-ZIP")});
    format_->setCurrentIndex(0);
    compression->addWidget(labelFor(FormatLabel, QStringLiteral("Compression &File Format:"), format_), 0, 0);
    compression->addWidget(format_, 0, 1, Qt::AlignLeft);
    ratio_ = new QSlider(Qt::Horizontal, group);
    ratio_->setObjectName(ControlId(RatioSlider).Name());
    ratio_->setRange(0, 10);
    ratio_->setTickPosition(QSlider::TicksBelow);
    ratio_->setTickInterval(1);
    ratio_->setPageStep(2);
    ratio_->setMinimumWidth(160);
    ratioValue_ = MakeLabel(group, RatioValue, QStringLiteral("10"));
    ratioValue_->setMinimumWidth(ratioValue_->sizeHint().width());
    connect(ratio_, &QSlider::valueChanged, ratioValue_, [this](int value) { ratioValue_->setNum(value); });
    auto* ratioRow = new QHBoxLayout;
    ratioRow->addWidget(ratio_);
    ratioRow->addWidget(ratioValue_);
    ratioRow->addSpacing(12);
    ratioRow->addWidget(MakeLabel(group, RatioNote, QStringLiteral("(0 - No compression, 10 - Maximum compression)")));
    ratioRow->addStretch(1);
    compression->addWidget(labelFor(RatioLabel, QStringLiteral("Compression Rat&io:"), ratio_), 1, 0);
    compression->addLayout(ratioRow, 1, 1);
    temporaryDirectory_ = MakeField(group, TemporaryDirectoryField);
    QPushButton* browse = MakeButton(group, BrowseTemporaryDirectoryButton, QStringLiteral("&Browse..."));
    connect(browse, &QPushButton::clicked, this, &OptionsPage::BrowseForTemporaryDirectory);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(temporaryDirectory_, 1);
    folderRow->addWidget(browse);
    compression->addWidget(
        labelFor(TemporaryDirectoryLabel, QStringLiteral("T&emporary Directory:"), temporaryDirectory_), 3, 0);
    compression->addLayout(folderRow, 3, 1);
    compression->addWidget(
        MakeLabel(group, TemporaryDirectoryNote,
                  QStringLiteral("Make sure the temporary directory has sufficient space for compression."), true),
        4, 1);

    section(LineTerminatorHeading, LineTerminatorRule, QStringLiteral("Line Terminator"));
    auto* terminator = new QGridLayout;
    terminator->setColumnStretch(1, 1);
    column->addLayout(terminator);
    lineTerminator_ = new QComboBox(group);
    lineTerminator_->setObjectName(ControlId(LineTerminatorList).Name());
    lineTerminator_->addItems({QStringLiteral("Carriage Return (\\r)"), QStringLiteral("New Line (\\n)"),
                               QStringLiteral("Carriage Return and New Line (\\r\\n)")});
    lineTerminator_->setCurrentIndex(2);
    terminator->addWidget(labelFor(LineTerminatorLabel, QStringLiteral("Line Termi&nator:"), lineTerminator_), 0, 0);
    terminator->addWidget(lineTerminator_, 0, 1, Qt::AlignLeft);
    column->addStretch(1);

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
    ShowStoredPassword();
    // An index outside the list leaves it without a selection.
    format_->setCurrentIndex(
        values.compressionFormat >= 0 && values.compressionFormat < format_->count() ? values.compressionFormat : -1);
    ratio_->setValue(values.compressionRatio);
    temporaryDirectory_->setText(values.temporaryDirectory);
    lineTerminator_->setCurrentIndex(
        values.lineTerminator >= 0 && values.lineTerminator < lineTerminator_->count() ? values.lineTerminator : -1);
    ShowPasswordWarning();
    EnableAccountFields();
}

void OptionsPage::ShowStoredPassword() {
    // Never the stored form itself: its length changes each time it is protected again.
    password_->setText(storedPassword_.isEmpty() ? QString() : kPasswordMask);
}

void OptionsPage::EnableAccountFields() {
    // Without an authentication type no login is tried; an unlisted type from the settings
    // still uses them.
    const bool login = authType_->currentIndex() != 0;
    login_->setEnabled(login);
    password_->setEnabled(login);
}

void OptionsPage::ShowPasswordWarning() {
    passwordWarning_->setVisible(security_->currentIndex() == 0 && !ChosenAuthType().isEmpty());
}

std::optional<QString> OptionsPage::TypedPassword() const {
    // The box shows the mask (or nothing) for the stored password; any other text was typed.
    if (password_->text() == (storedPassword_.isEmpty() ? QString() : kPasswordMask)) return std::nullopt;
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
        ShowBox(this, error, BoxIcon::Error);
        return;
    }
    if (!typed) return;
    // From now on the box shows the mask of the new stored password, as after a fill.
    storedPassword_ = access_.Load().smtpStoredPassword;
    ShowStoredPassword();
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
        ShowBox(this,
                testAsksLogin_ ? QStringLiteral("Connected to the SMTP server and logged in successfully.")
                               : QStringLiteral("Connected to the SMTP server successfully. No login was tried: "
                                                "no authentication type is chosen."),
                BoxIcon::Information);
    } else {
        ShowBox(this, outcome.errorText, BoxIcon::Error);
    }
}

void OptionsPage::BrowseForTemporaryDirectory() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.caption =
        QStringLiteral("Select the temporary working directory for compression. Make sure it has sufficient space.");
    request.directory = temporaryDirectory_->text();
    const QString folder = AskForPath(this, request);
    if (!folder.isEmpty()) temporaryDirectory_->setText(folder);
}

void OptionsPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    smtpServer_->setFocus();
}

}  // namespace qtxfs::ui
