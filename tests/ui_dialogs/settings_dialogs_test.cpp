// The Send Email dialog and the FTP dialog over real Settings and their configuration file, the
// real address checks, and a real FTP client against a local pyftpdlib server.
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "config/settings.h"
#include "dialog_test_support.h"
#include "settings_fixture.h"
#include "tests/delivery/delivery_servers.h"
#include "tests/delivery/server_process.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/contents_editor.h"
#include "ui/dialogs/ftp_dialog_controls.h"
#include "ui/dialogs/mail_dialog_controls.h"
#include "ui/dialogs/settings_dialogs.h"
#include "ui/pages/options_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using qtxfs::test::TempDir;

using SettingsDialogTest = SettingsFixture;

// Fills in the controls of the mail and FTP dialogs and of the Options page, closes or stores
// them, then checks what reached the Settings and which boxes came up. The fixture gives each test
// fresh Settings with a key file in a temporary directory; the access objects join a dialog to
// those Settings, and FtpClientTester makes the connection tests. A BoxRecorder has to exist
// before the step that may raise a box, and keeps the boxes in order. Dialogs read their fields
// when they are built, so Settings are prepared first.
TEST_F(SettingsDialogTest, MailDialogChecksAddressesAndStoresIntoTheSettings) {
    using enum MailDialogControl;
    SettingsMailAccess access(settings);
    MailDialog dialog(access);
    dialog.show();
    BoxRecorder recorder;
    Control<QLineEdit>(&dialog, SenderField)->setText("x@example.org");  // one character before the at sign
    Control<QPushButton>(&dialog, CloseButton)->click();
    Control<QLineEdit>(&dialog, SenderField)->setText("ops@example.org");
    // The blank after the comma is what gets this list refused; the same two addresses without it
    // are accepted below.
    Control<QLineEdit>(&dialog, RecipientsField)->setText("dev@example.org, qa@example.org");
    Control<QPushButton>(&dialog, CloseButton)->click();
    // One box for each refused Close: the second names the recipients, so the corrected sender has
    // passed by then.
    ASSERT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(recorder.boxes[0].text, "Invalid sender email address.");
    EXPECT_EQ(recorder.boxes[1].text, "Invalid recipient email address(es).");
    // The sender was valid at the second Close, yet it is not stored: one bad field keeps back the
    // others too.
    EXPECT_EQ(settings.EmailSender(), u"");

    Control<QLineEdit>(&dialog, RecipientsField)->setText("dev@example.org,qa@example.org");
    Control<QLineEdit>(&dialog, SubjectField)->setText("Parts");
    SetContentsText(dialog.Editor(), "<p>part</p>");
    Control<QPushButton>(&dialog, CloseButton)->click();
    // Still the two boxes from before, so a Close that stores is silent.
    EXPECT_EQ(recorder.boxes.size(), 2u);
    EXPECT_EQ(settings.EmailSender(), u"ops@example.org");
    EXPECT_EQ(settings.EmailRecipients(), u"dev@example.org,qa@example.org");
    EXPECT_EQ(settings.EmailSubject(), u"Parts");
    EXPECT_EQ(settings.EmailContents(), u"<p>part</p>");
}

// The password box is filled with the stored form, not the clear password. Close therefore has to
// tell an untouched box from a typed one; otherwise the stored form would be taken for a new
// password and encoded a second time.
TEST_F(SettingsDialogTest, FtpPasswordKeepsItsStoredFormUntilOneIsTyped) {
    using enum FtpDialogControl;
    // With false the text is taken as the clear password: FtpPasswordPlain gives it back below.
    ASSERT_TRUE(settings.SetFtpPassword(u"first", false));
    const std::u16string stored(settings.FtpPasswordStoredForm());
    FtpClientTester tester(settings);
    {
        SettingsFtpAccess access(settings);
        FtpDialog dialog(access, tester);
        EXPECT_EQ(FieldText(&dialog, PasswordField), QString::fromStdU16String(stored));
        Control<QPushButton>(&dialog, CloseButton)->click();
    }
    EXPECT_EQ(settings.FtpPasswordStoredForm(), stored);
    EXPECT_EQ(settings.FtpPasswordPlain(), u"first");

    // The order matters: the empty text comes second, so it has to wipe "second" and cannot pass
    // merely because nothing was stored.
    for (const std::u16string& typed : {std::u16string(u"second"), std::u16string()}) {
        SettingsFtpAccess access(settings);
        FtpDialog dialog(access, tester);
        Control<QLineEdit>(&dialog, PasswordField)->setText(QString::fromStdU16String(typed));
        Control<QPushButton>(&dialog, CloseButton)->click();
        EXPECT_EQ(settings.FtpPasswordPlain(), typed);
        // Only a password that has characters must look different once stored; nothing is asked of
        // the stored form of an empty one.
        if (!typed.empty()) {
            EXPECT_NE(settings.FtpPasswordStoredForm(), typed);
        }
    }
}

// A typed password is stored whole, whatever its length and characters, with no box; one holding
// U+0000 is refused with an error box, and the password before it stays.
TEST_F(SettingsDialogTest, TypedPasswordsAreStoredWholeOrRefusedAloud) {
    FtpClientTester tester(settings);
    // One pass adds five UTF-16 units, as the character beyond U+FFFF takes two, so forty passes
    // end at exactly 200. In UTF-8 these are 11 bytes a pass, 440 in all, so a limit counted in
    // bytes would show up as well.
    QString wide;
    while (wide.size() < 200) wide += QString::fromUtf16(u"\u0416\u00e9\U0001F511\u4e2d");
    struct Case {
        QString typed;
        QString box;  // empty: no box
    };
    // The zero character is added as a QChar because a plain literal would end at it and leave
    // only "abc".
    const Case cases[] = {
        {QString(128, QChar('p')), {}},
        {QString("abc") + QChar(0x20AC) + "def", {}},
        {wide, {}},
        {QString("abc") + QChar(0) + "def", "U+0000"},
    };
    for (const Case& c : cases) {
        // Both passwords are put back for each case, so that a refused one can be seen to leave
        // "before" in place.
        ASSERT_TRUE(settings.SetFtpPassword(u"before", false));
        ASSERT_TRUE(settings.SetSmtpPassword(u"before", false));
        // The FTP dialog and the Options page's SMTP password follow one rule.
        std::vector<BoxRequest> seen;
        {
            BoxRecorder boxes;
            SettingsFtpAccess access(settings);
            FtpDialog dialog(access, tester);
            Control<QLineEdit>(&dialog, FtpDialogControl::PasswordField)->setText(c.typed);
            Control<QPushButton>(&dialog, FtpDialogControl::CloseButton)->click();
            // Copied out because the recorder ends with this block.
            seen = boxes.boxes;
        }
        {
            // Declared before the page, so it is destroyed after it and still catches a box raised
            // while the page goes.
            BoxRecorder boxes;
            SettingsOptionsPage page(settings);
            Control<QLineEdit>(&page, OptionsPageControl::SmtpPasswordField)->setText(c.typed);
            page.StoreOptionsPage();
            if (!boxes.boxes.empty()) seen.push_back(boxes.boxes.front());  // once more on the page's way out
        }
        // A refused password gives one box from the dialog and one from the page, an accepted one
        // gives none.
        ASSERT_EQ(seen.size(), c.box.isEmpty() ? 0u : 2u) << c.typed.size();
        for (const BoxRequest& box : seen) {
            EXPECT_EQ(box.caption, "Error");
            EXPECT_TRUE(box.text.contains(c.box)) << box.text.toStdString();
            // "abc" begins the refused password, so the message must not repeat what was typed.
            EXPECT_FALSE(box.text.contains("abc"));
        }
        const std::u16string kept = c.box.isEmpty() ? c.typed.toStdU16String() : u"before";
        EXPECT_EQ(settings.FtpPasswordPlain(), kept);
        EXPECT_EQ(settings.SmtpPasswordPlain(), kept);
    }
}

TEST_F(SettingsDialogTest, MailAndFtpSettingsAreFoundAgainAfterARestart) {
    FtpClientTester tester(settings);
    {
        SettingsMailAccess access(settings);
        MailDialog dialog(access);
        Control<QLineEdit>(&dialog, MailDialogControl::SenderField)->setText("ops@example.org");
        Control<QLineEdit>(&dialog, MailDialogControl::RecipientsField)->setText("dev@example.org");
        Control<QCheckBox>(&dialog, MailDialogControl::HtmlCheck)->setChecked(true);
        SetContentsText(dialog.Editor(), "<b>parts</b>");
        Control<QPushButton>(&dialog, MailDialogControl::CloseButton)->click();
    }
    {
        SettingsFtpAccess access(settings);
        FtpDialog dialog(access, tester);
        Control<QLineEdit>(&dialog, FtpDialogControl::ServerField)->setText("127.0.0.1");
        Control<QSpinBox>(&dialog, FtpDialogControl::PortNumber)->setValue(2121);
        Control<QLineEdit>(&dialog, FtpDialogControl::LoginField)->setText("uploader");
        Control<QLineEdit>(&dialog, FtpDialogControl::PasswordField)->setText("pa55");
        Control<QLineEdit>(&dialog, FtpDialogControl::RemotePathField)->setText("/in");
        Control<QPushButton>(&dialog, FtpDialogControl::CloseButton)->click();
    }
    // Both dialogs have stored into the same Settings by now; only this call puts the values into
    // the file.
    ASSERT_TRUE(settings.SaveConfiguration(config));

    // No key file is bound here, unlike in the fixture. The load ties the key to the
    // configuration's folder, so reading "pa55" back in clear also shows that the saved password
    // and its key still belong together.
    Settings restarted;
    ASSERT_TRUE(restarted.LoadConfiguration(config));
    SettingsMailAccess mail(restarted);
    MailDialog mailDialog(mail);
    EXPECT_EQ(FieldText(&mailDialog, MailDialogControl::SenderField), "ops@example.org");
    EXPECT_EQ(FieldText(&mailDialog, MailDialogControl::RecipientsField), "dev@example.org");
    EXPECT_TRUE(Control<QCheckBox>(&mailDialog, MailDialogControl::HtmlCheck)->isChecked());
    EXPECT_EQ(ContentsText(mailDialog.Editor()), "<b>parts</b>");
    SettingsFtpAccess ftp(restarted);
    FtpDialog ftpDialog(ftp, tester);
    EXPECT_EQ(FieldText(&ftpDialog, FtpDialogControl::ServerField), "127.0.0.1");
    EXPECT_EQ(Control<QSpinBox>(&ftpDialog, FtpDialogControl::PortNumber)->value(), 2121);
    EXPECT_EQ(FieldText(&ftpDialog, FtpDialogControl::RemotePathField), "/in");
    EXPECT_EQ(restarted.FtpPasswordPlain(), u"pa55");
    EXPECT_NE(restarted.FtpPasswordStoredForm(), u"pa55");
}

TEST_F(SettingsDialogTest, FtpConnectionTestAgainstALocalServer) {
    using enum FtpDialogControl;
    TempDir root;
    qtxfs::test::FtpServer server;
    ASSERT_TRUE(server.Start(root.Path(), "uploader", "s3cret")) << "pyftpdlib did not start: " << server.ErrorOutput();
    // Set before the dialog is built, since it takes its fields from the Settings at that point.
    settings.SetFtpRemoteServer(u"127.0.0.1");
    settings.SetFtpPortNo(server.Port());
    settings.SetFtpLoginId(u"uploader");
    ASSERT_TRUE(settings.SetFtpPassword(u"s3cret", false));

    SettingsFtpAccess access(settings);
    FtpClientTester tester(settings);
    FtpDialog dialog(access, tester);
    BoxRecorder recorder;
    // The box shows the stored form; the test logs in with the clear password behind it.
    EXPECT_TRUE(dialog.TestFtpConnection());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Information");
    // Only the start is compared, as more text may follow it.
    EXPECT_TRUE(recorder.boxes[0].text.startsWith("Connected to the server successfully."))
        << recorder.boxes[0].text.toStdString();

    // Emptied so that the count below covers the second test alone.
    recorder.boxes.clear();
    // The Settings still hold the right password, so the failure shows that the test uses what is
    // typed in the box.
    Control<QLineEdit>(&dialog, PasswordField)->setText("wrong");
    EXPECT_FALSE(dialog.TestFtpConnection());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Error");
    EXPECT_EQ(recorder.boxes[0].text, "Failed to connect to the server.");
    EXPECT_FALSE(recorder.boxes[0].details.isEmpty());
    // The test stores nothing.
    EXPECT_EQ(settings.FtpPasswordPlain(), u"s3cret");
}

// A server that takes the connection and never answers: the window goes on serving events, the
// test button is its cancel, and the cancel ends the test at once and without a box.
TEST_F(SettingsDialogTest, AConnectionTestAgainstASilentServerKeepsTheWindowLiveAndEndsOnCancel) {
    using enum FtpDialogControl;
    qtxfs::test::SilentServer server;
    settings.SetFtpRemoteServer(u"127.0.0.1");
    settings.SetFtpPortNo(server.Port());
    SettingsFtpAccess access(settings);
    FtpClientTester tester(settings);
    FtpDialog dialog(access, tester);
    dialog.show();
    auto* button = Control<QPushButton>(&dialog, TestConnectionButton);
    BoxRecorder recorder;
    // These start with values that fail the checks below, so the test cannot pass if the timer's
    // function never runs.
    bool servedWhileTesting = false;
    QString buttonText;
    bool busy = false;
    bool closeEnabled = true;
    // Runs only if the window thread serves events while the test waits for the server.
    QTimer::singleShot(0, &dialog, [&] {
        // Waits for the client first, so that the cancel meets a test already connected and
        // waiting for its answer.
        servedWhileTesting = server.WaitForClient();
        // Text, cursor and Close button are noted before the click, because the end of the test
        // puts them back.
        buttonText = button->text();
        busy = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::BusyCursor;
        closeEnabled = Control<QPushButton>(&dialog, CloseButton)->isEnabled();
        button->click();
    });
    // Returns only when the test has ended, so the timer had to be set beforehand; the click that
    // cancels comes from inside this call.
    EXPECT_FALSE(dialog.TestFtpConnection());
    EXPECT_TRUE(servedWhileTesting);
    EXPECT_EQ(buttonText, "Cancel &Test");
    EXPECT_TRUE(busy);
    EXPECT_FALSE(closeEnabled);
    EXPECT_TRUE(recorder.boxes.empty());
    EXPECT_EQ(button->text(), "&Test Connection");
    // A null cursor means that the busy cursor was taken off again, with none left on the stack.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace qtxfs::ui::test
