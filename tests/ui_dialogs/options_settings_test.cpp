// The Options page over real Settings and their configuration file, and its SMTP test against
// aiosmtpd with STARTTLS and TLS through the real mail library.
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "config/settings.h"
#include "dialog_test_support.h"
#include "settings_fixture.h"
#include "tests/mailer/mail_test_support.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/pages/options_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using postlark::test::RealSmtpServer;
using postlark::test::ServerSecurity;
using postlark::test::TestCertificates;

using OptionsSettingsTest = SettingsFixture;

TEST_F(OptionsSettingsTest, OptionsRoundTripThroughTheConfigurationFile) {
    using enum OptionsPageControl;
    {
        SettingsOptionsPage page(settings);
        EXPECT_EQ(Control<QSpinBox>(&page, SmtpPortNumber)->value(), 25);
        EXPECT_EQ(Control<QComboBox>(&page, FormatList)->currentIndex(), 0);
        EXPECT_EQ(Control<QSlider>(&page, RatioSlider)->value(), 5);
        EXPECT_EQ(Control<QComboBox>(&page, LineTerminatorList)->currentIndex(), 2);
        EXPECT_FALSE(Control<QCheckBox>(&page, SmtpAllowPlainAuthCheck)->isChecked());
        Control<QLineEdit>(&page, SmtpServerField)->setText("127.0.0.1");
        Control<QSpinBox>(&page, SmtpPortNumber)->setValue(2525);
        Control<QComboBox>(&page, SmtpSecurityList)->setCurrentIndex(1);
        Control<QCheckBox>(&page, SmtpAllowPlainAuthCheck)->setChecked(true);
        Control<QComboBox>(&page, SmtpAuthList)->setCurrentIndex(2);
        Control<QLineEdit>(&page, SmtpLoginField)->setText("splitter");
        Control<QLineEdit>(&page, SmtpPasswordField)->setText("pa55word");
        Control<QComboBox>(&page, FormatList)->setCurrentIndex(1);
        Control<QSlider>(&page, RatioSlider)->setValue(0);
        Control<QComboBox>(&page, LineTerminatorList)->setCurrentIndex(1);
        SetFileDialogHandler([&](QWidget*, const FileDialogRequest&) {
            return QStringList{QString::fromStdString(dir.Path().string())};
        });
        Control<QPushButton>(&page, BrowseTemporaryDirectoryButton)->click();
        // Destroyed without a tab change: the page stores on its way out.
    }
    ASSERT_TRUE(settings.SaveConfiguration(config));
    const std::string file = qtxfs::test::ReadFile(config);
    const std::u16string clear = u"pa55word";
    EXPECT_EQ(file.find(std::string(reinterpret_cast<const char*>(clear.data()), clear.size() * 2)), std::string::npos);
    EXPECT_EQ(file.find("pa55word"), std::string::npos);

    Settings restarted;
    ASSERT_TRUE(restarted.LoadConfiguration(config));
    SettingsOptionsPage page(restarted);
    EXPECT_EQ(FieldText(&page, SmtpServerField), "127.0.0.1");
    EXPECT_EQ(Control<QSpinBox>(&page, SmtpPortNumber)->value(), 2525);
    EXPECT_EQ(Control<QComboBox>(&page, SmtpSecurityList)->currentText(), "STARTTLS");
    EXPECT_TRUE(Control<QCheckBox>(&page, SmtpAllowPlainAuthCheck)->isChecked());
    EXPECT_TRUE(restarted.SmtpAllowPlainAuth());
    EXPECT_EQ(Control<QComboBox>(&page, SmtpAuthList)->currentText(), "LOGIN");
    EXPECT_EQ(FieldText(&page, SmtpLoginField), "splitter");
    // A stored password shows as a mask, neither in clear nor in its stored form.
    EXPECT_EQ(FieldText(&page, SmtpPasswordField).size(), 8);
    EXPECT_FALSE(FieldText(&page, SmtpPasswordField).contains("pa55word"));
    EXPECT_EQ(restarted.SmtpPasswordPlain(), u"pa55word");
    EXPECT_EQ(restarted.SmtpAuthType(), SmtpAuthType::Login);
    EXPECT_EQ(Control<QComboBox>(&page, FormatList)->currentText(), "7-ZIP");
    EXPECT_EQ(Control<QSlider>(&page, RatioSlider)->value(), 0);
    EXPECT_EQ(FieldText(&page, TemporaryDirectoryField), QString::fromStdString(dir.Path().string()));
    EXPECT_EQ(Control<QComboBox>(&page, LineTerminatorList)->currentText(), "New Line (\\n)");
}

// A key file that cannot be made, or a password holding U+0000: the box says why, and the typed
// password is neither dropped nor stored in some other form.
TEST_F(OptionsSettingsTest, APasswordThatCannotBeProtectedIsRefusedAloud) {
    using enum OptionsPageControl;
    qtxfs::test::WriteFile(dir / "blocker", "a file where the key's directory should be");
    struct Case {
        std::filesystem::path keyFile;
        QString typed;
        QString named;  // in the box
    };
    const Case cases[] = {
        {dir / "blocker" / "password.key", "pa55word", "password.key"},
        {dir / "password.key", QString("pa55") + QChar(0) + "word", "U+0000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.toStdString());
        settings.BindPasswordKeyFile(c.keyFile);
        BoxRecorder boxes;  // outlives the page, which stores (and is refused) once more on its way out
        SettingsOptionsPage page(settings);
        Control<QLineEdit>(&page, SmtpPasswordField)->setText(c.typed);
        page.StoreOptionsPage();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, "Error");
        EXPECT_TRUE(boxes.boxes[0].text.contains(c.named)) << boxes.boxes[0].text.toStdString();
        EXPECT_FALSE(boxes.boxes[0].text.contains("pa55"));
        EXPECT_TRUE(settings.SmtpPasswordStoredForm().empty());
        // The typed password stays in the box, so the next store tries again rather than drop it.
        EXPECT_EQ(FieldText(&page, SmtpPasswordField), c.typed);
    }
}

// ---- The Test button against real servers ------------------------------------------------

const std::vector<std::string> kUsers{"splitter:s3cret"};

class OptionsTestButtonTest : public SettingsFixture {
protected:
    static void SetUpTestSuite() {
        SettingsFixture::SetUpTestSuite();
        certs_ = new TestCertificates;
        if (!certs_->Made()) return;
        starttls_ = new RealSmtpServer(kUsers, ServerSecurity{"starttls", certs_->ServerCert(), certs_->ServerKey()});
        tls_ = new RealSmtpServer(kUsers, ServerSecurity{"tls", certs_->ServerCert(), certs_->ServerKey()});
        silent_ = new RealSmtpServer(kUsers, ServerSecurity{"silent-tls", certs_->ServerCert(), certs_->ServerKey()});
        plain_ = new RealSmtpServer(kUsers);
    }
    static void TearDownTestSuite() {
        for (RealSmtpServer* server : {starttls_, tls_, silent_, plain_}) delete server;
        delete certs_;
    }
    void SetUp() override {
        SettingsFixture::SetUp();
        if (!certs_->Made()) GTEST_SKIP() << "the openssl command could not make the test certificates";
        for (RealSmtpServer* server : {starttls_, tls_, silent_, plain_}) {
            if (!server->Running()) GTEST_SKIP() << "aiosmtpd did not start (is python3-aiosmtpd installed?)";
        }
        settings.SetSmtpServer(u"127.0.0.1");
        settings.SetSmtpLoginId(u"splitter");
        ASSERT_TRUE(settings.SetSmtpPassword(u"s3cret", false));
    }

    static bool Busy() {
        return QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
    }
    // Lets the page's thread run until the test has ended; false after a minute (a hang).
    static bool WaitForTheEnd(const OptionsPage& page) {
        for (int i = 0; i < 6000 && page.SmtpTestRunning(); ++i) {
            QApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return !page.SmtpTestRunning();
    }

    static TestCertificates* certs_;
    static RealSmtpServer* starttls_;
    static RealSmtpServer* tls_;
    static RealSmtpServer* silent_;
    static RealSmtpServer* plain_;
};

TestCertificates* OptionsTestButtonTest::certs_ = nullptr;
RealSmtpServer* OptionsTestButtonTest::starttls_ = nullptr;
RealSmtpServer* OptionsTestButtonTest::tls_ = nullptr;
RealSmtpServer* OptionsTestButtonTest::silent_ = nullptr;
RealSmtpServer* OptionsTestButtonTest::plain_ = nullptr;

TEST_F(OptionsTestButtonTest, ConnectsSecuresAndLogsInThroughThePage) {
    using enum OptionsPageControl;
    struct Case {
        const char* name;
        RealSmtpServer* server;
        int security;
        int auth;               // index in the Authentication list
        QString typedPassword;  // empty: the stored one, as the box shows it
        bool trustTheCa;
        QString caption;
        QStringList textHolds;
        bool allowPlainAuth = false;  // the page's check box
    };
    const QString fingerprint = QString::fromStdString(certs_->Fingerprint(certs_->ServerCert()));
    const Case cases[] = {
        {"STARTTLS and LOGIN", starttls_, 1, 2, {}, true, "Information", {"logged in"}},
        {"TLS and CRAM-MD5", tls_, 2, 3, {}, true, "Information", {"logged in"}},
        // A login asked for without TLS is never reported as made.
        {"no security and PLAIN", starttls_, 0, 1, {}, true, "Error", {}},
        {"STARTTLS and a wrong password",
         starttls_,
         1,
         1,
         "wrong",
         true,
         "Error",
         {"Login Refused By The SMTP Server."}},
        {"no TLS and PLAIN to a relay allowed it", plain_, 0, 1, {}, false, "Information", {"Connected"}, true},
        {"TLS with an untrusted certificate",
         tls_,
         2,
         2,
         {},
         false,
         "Error",
         {"Server Certificate Not Trusted.", fingerprint}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.SetSmtpTlsCaFile(c.trustTheCa ? certs_->CaFile().u16string() : std::u16string());
        settings.SetSmtpPortNo(c.server->Port());
        settings.SetSmtpSecurity(SmtpSecurity::None);  // the previous page stored its own
        ASSERT_TRUE(settings.SetSmtpPassword(u"s3cret", false));
        BoxRecorder boxes;
        SettingsOptionsPage page(settings);
        Control<QComboBox>(&page, SmtpSecurityList)->setCurrentIndex(c.security);
        Control<QComboBox>(&page, SmtpAuthList)->setCurrentIndex(c.auth);
        Control<QCheckBox>(&page, SmtpAllowPlainAuthCheck)->setChecked(c.allowPlainAuth);
        if (!c.typedPassword.isEmpty()) Control<QLineEdit>(&page, SmtpPasswordField)->setText(c.typedPassword);
        auto* button = Control<QPushButton>(&page, SmtpTestButton);
        button->click();
        // The result reaches the page only through its event loop, so this is the running test.
        EXPECT_TRUE(page.SmtpTestRunning());
        EXPECT_TRUE(Busy());
        EXPECT_EQ(button->text(), "S&top");
        ASSERT_TRUE(WaitForTheEnd(page));
        EXPECT_FALSE(Busy());
        EXPECT_EQ(button->text(), "&Test");
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].caption, c.caption);
        for (const QString& part : c.textHolds)
            EXPECT_TRUE(boxes.boxes[0].text.contains(part)) << boxes.boxes[0].text.toStdString();
        EXPECT_FALSE(boxes.boxes[0].text.contains("s3cret"));
        // The test uses what the page shows and stores nothing.
        EXPECT_EQ(settings.SmtpPasswordPlain(), u"s3cret");
        EXPECT_EQ(settings.SmtpSecurity(), SmtpSecurity::None);
    }
}

// A stored password whose key file is gone is never tried as an empty one: the test says why,
// not the server's refusal of some other password.
TEST_F(OptionsTestButtonTest, AStoredPasswordWithoutItsKeyFileIsNotTried) {
    using enum OptionsPageControl;
    const std::u16string stored(settings.SmtpPasswordStoredForm());
    std::filesystem::remove(dir / "password.key");
    Settings copied;
    copied.BindPasswordKeyFile(dir / "password.key");
    copied.SetSmtpServer(u"127.0.0.1");
    copied.SetSmtpPortNo(plain_->Port());
    copied.SetSmtpAllowPlainAuth(true);
    copied.SetSmtpAuthType(SmtpAuthType::Plain);
    copied.SetSmtpLoginId(u"splitter");
    copied.SetSmtpPassword(stored, true);
    BoxRecorder boxes;
    SettingsOptionsPage page(copied);
    Control<QPushButton>(&page, SmtpTestButton)->click();
    ASSERT_TRUE(WaitForTheEnd(page));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].caption, "Error");
    EXPECT_TRUE(boxes.boxes[0].text.contains("is missing; the stored password cannot be read"))
        << boxes.boxes[0].text.toStdString();
}

TEST_F(OptionsTestButtonTest, ATestThatHangsCanBeAbandoned) {
    using enum OptionsPageControl;
    settings.SetSmtpTlsCaFile(certs_->CaFile().u16string());
    settings.SetSmtpPortNo(silent_->Port());
    settings.SetSmtpSecurity(SmtpSecurity::Tls);
    settings.SetSmtpAuthType(SmtpAuthType::Login);
    BoxRecorder boxes;
    SettingsOptionsPage page(settings);
    auto* button = Control<QPushButton>(&page, SmtpTestButton);
    button->click();
    ASSERT_TRUE(page.SmtpTestRunning());
    // The page answers while the server says nothing: the Stop press is handled at once.
    QApplication::processEvents();
    button->click();
    EXPECT_FALSE(button->isEnabled());
    // Well inside the library's 45 s wait for the greeting.
    ASSERT_TRUE(WaitForTheEnd(page));
    EXPECT_FALSE(Busy());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), "&Test");
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST_F(OptionsTestButtonTest, ClosingThePageDuringATestEndsIt) {
    using enum OptionsPageControl;
    settings.SetSmtpTlsCaFile(certs_->CaFile().u16string());
    settings.SetSmtpPortNo(silent_->Port());
    settings.SetSmtpSecurity(SmtpSecurity::Tls);
    BoxRecorder boxes;
    {
        SettingsOptionsPage page(settings);
        Control<QPushButton>(&page, SmtpTestButton)->click();
        ASSERT_TRUE(page.SmtpTestRunning());
    }
    EXPECT_FALSE(Busy());
    QApplication::processEvents();
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace
}  // namespace qtxfs::ui::test
