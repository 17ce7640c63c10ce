// The Send Email dialog and the FTP dialog over real Settings and their configuration file, the
// real address checks, and a real FTP client against a local pyftpdlib server.
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <Qsci/qsciscintilla.h>

#include "config/settings.h"
#include "dialog_test_support.h"
#include "settings_fixture.h"
#include "tests/delivery/delivery_servers.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/contents_editor.h"
#include "ui/dialogs/settings_dialogs.h"

namespace qtxfs::ui::test {
namespace {

using qtxfs::test::TempDir;

using SettingsDialogTest = SettingsFixture;

TEST_F(SettingsDialogTest, MailDialogChecksAddressesAndStoresIntoTheSettings) {
    SettingsMailAccess access(settings);
    MailDialog dialog(access);
    dialog.show();
    BoxRecorder recorder;
    Control<QLineEdit>(&dialog, 6505)->setText("x@example.org");  // one character before the at sign
    Control<QPushButton>(&dialog, 6510)->click();
    Control<QLineEdit>(&dialog, 6505)->setText("ops@example.org");
    Control<QLineEdit>(&dialog, 6506)->setText("dev@example.org, qa@example.org");
    Control<QPushButton>(&dialog, 6510)->click();
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].text, "Invalid sender email address.");
    EXPECT_EQ(recorder.boxes[1].text, "Invalid recipient email address(es).");
    EXPECT_EQ(settings.EmailSender(), u"");

    Control<QLineEdit>(&dialog, 6506)->setText("dev@example.org,qa@example.org");
    Control<QLineEdit>(&dialog, 6507)->setText("Parts");
    SetContentsText(dialog.Editor(), "<p>part</p>");
    Control<QPushButton>(&dialog, 6510)->click();
    EXPECT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(settings.EmailSender(), u"ops@example.org");
    EXPECT_EQ(settings.EmailRecipients(), u"dev@example.org,qa@example.org");
    EXPECT_EQ(settings.EmailSubject(), u"Parts");
    EXPECT_EQ(settings.EmailContents(), u"<p>part</p>");
}

TEST_F(SettingsDialogTest, FtpPasswordKeepsItsStoredFormUntilOneIsTyped) {
    ASSERT_TRUE(settings.SetFtpPassword(u"first", false));
    const std::u16string stored(settings.FtpPasswordStoredForm());
    FtpClientTester tester;
    {
        SettingsFtpAccess access(settings);
        FtpDialog dialog(access, tester);
        EXPECT_EQ(FieldText(&dialog, 6610), QString::fromStdU16String(stored));
        Control<QPushButton>(&dialog, 6613)->click();
    }
    EXPECT_EQ(settings.FtpPasswordStoredForm(), stored);
    EXPECT_EQ(settings.FtpPasswordPlain(), u"first");

    for (const std::u16string& typed : {std::u16string(u"second"), std::u16string()}) {
        SettingsFtpAccess access(settings);
        FtpDialog dialog(access, tester);
        Control<QLineEdit>(&dialog, 6610)->setText(QString::fromStdU16String(typed));
        Control<QPushButton>(&dialog, 6613)->click();
        EXPECT_EQ(settings.FtpPasswordPlain(), typed);
        if (!typed.empty()) {
            EXPECT_NE(settings.FtpPasswordStoredForm(), typed);
        }
    }
}

TEST_F(SettingsDialogTest, MailAndFtpSettingsAreFoundAgainAfterARestart) {
    const std::filesystem::path config = dir / "qtxfilesplitter.cfg";
    FtpClientTester tester;
    {
        SettingsMailAccess access(settings);
        MailDialog dialog(access);
        Control<QLineEdit>(&dialog, 6505)->setText("ops@example.org");
        Control<QLineEdit>(&dialog, 6506)->setText("dev@example.org");
        Control<QCheckBox>(&dialog, 6509)->setChecked(true);
        SetContentsText(dialog.Editor(), "<b>parts</b>");
        Control<QPushButton>(&dialog, 6510)->click();
    }
    {
        SettingsFtpAccess access(settings);
        FtpDialog dialog(access, tester);
        Control<QLineEdit>(&dialog, 6606)->setText("127.0.0.1");
        Control<QSpinBox>(&dialog, 6608)->setValue(2121);
        Control<QLineEdit>(&dialog, 6609)->setText("uploader");
        Control<QLineEdit>(&dialog, 6610)->setText("pa55");
        Control<QLineEdit>(&dialog, 6611)->setText("/in");
        Control<QPushButton>(&dialog, 6613)->click();
    }
    ASSERT_TRUE(settings.SaveConfiguration(config));

    Settings restarted;
    ASSERT_TRUE(restarted.LoadConfiguration(config));
    SettingsMailAccess mail(restarted);
    MailDialog mailDialog(mail);
    EXPECT_EQ(FieldText(&mailDialog, 6505), "ops@example.org");
    EXPECT_EQ(FieldText(&mailDialog, 6506), "dev@example.org");
    EXPECT_TRUE(Control<QCheckBox>(&mailDialog, 6509)->isChecked());
    EXPECT_EQ(ContentsText(mailDialog.Editor()), "<b>parts</b>");
    SettingsFtpAccess ftp(restarted);
    FtpDialog ftpDialog(ftp, tester);
    EXPECT_EQ(FieldText(&ftpDialog, 6606), "127.0.0.1");
    EXPECT_EQ(Control<QSpinBox>(&ftpDialog, 6608)->value(), 2121);
    EXPECT_EQ(FieldText(&ftpDialog, 6611), "/in");
    EXPECT_EQ(restarted.FtpPasswordPlain(), u"pa55");
    EXPECT_NE(restarted.FtpPasswordStoredForm(), u"pa55");
}

TEST_F(SettingsDialogTest, FtpConnectionTestAgainstALocalServer) {
    TempDir root;
    qtxfs::test::FtpServer server;
    ASSERT_TRUE(server.Start(root.Path(), "uploader", "s3cret")) << "pyftpdlib did not start: " << server.ErrorOutput();
    settings.SetFtpRemoteServer(u"127.0.0.1");
    settings.SetFtpPortNo(server.Port());
    settings.SetFtpLoginId(u"uploader");
    ASSERT_TRUE(settings.SetFtpPassword(u"s3cret", false));

    SettingsFtpAccess access(settings);
    FtpClientTester tester;
    FtpDialog dialog(access, tester);
    BoxRecorder recorder;
    // The box shows the stored form; the test logs in with the clear password behind it.
    EXPECT_TRUE(dialog.TestFtpConnection());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Confirmation");
    EXPECT_EQ(recorder.boxes[0].text, "Connected to server seccessfully.");

    recorder.boxes.clear();
    Control<QLineEdit>(&dialog, 6610)->setText("wrong");
    EXPECT_FALSE(dialog.TestFtpConnection());
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].text, "Failed to connect to server.");
    EXPECT_EQ(recorder.boxes[1].caption, "Error Message");
    EXPECT_FALSE(recorder.boxes[1].text.isEmpty());
    // The test stores nothing.
    EXPECT_EQ(settings.FtpPasswordPlain(), u"s3cret");
}

}  // namespace
}  // namespace qtxfs::ui::test
