// The dialogs driven through their controls, offscreen, with the settings and jobs faked.
#include <Qsci/qsciscintilla.h>
#include <postlark.h>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <optional>

#include <chrono>
#include <thread>

#include "delivery/mail_library_use.h"
#include "dialog_test_support.h"
#include "fakes.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/about_dialog_controls.h"
#include "ui/dialogs/artwork.h"
#include "ui/dialogs/contents_editor.h"
#include "ui/dialogs/digest_list_dialog_controls.h"
#include "ui/dialogs/ftp_dialog_controls.h"
#include "ui/dialogs/mail_dialog_controls.h"
#include "ui/dialogs/run_statistics.h"
#include "ui/dialogs/splash.h"
#include "ui/dialogs/statistics_dialog.h"
#include "ui/dialogs/statistics_dialog_controls.h"
#include "ui/dialogs/version_texts.h"
#include "ui/pages/options_page_controls.h"

namespace qtxfs::ui::test {
namespace {

// ---- Digest list -------------------------------------------------------------------------

class DigestListTest : public DialogTest {
protected:
    FakeDigests digests;
    // Three rows, the last without a digest. The dialogs are built inside the tests, so a test can
    // still change the fake's copy result or error before a dialog uses it.
    void SetUp() override {
        digests.rows = {{"/in/data.csv", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
                        {"data.csv.000001", "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
                        {"data.csv.000002", ""}};
    }
};

// Takes the selection from none to one row and back to none. The two fields must follow it each
// time, so clearing the selection has to empty them instead of leaving the last row's values
// behind.
TEST_F(DigestListTest, ListsRowsAndShowsTheSelectedOne) {
    using enum DigestListDialogControl;
    DigestListDialog dialog(digests);
    auto* list = Control<QTreeWidget>(&dialog, List);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    EXPECT_EQ(FieldText(&dialog, FileField), "");

    // The second row is chosen on purpose: a dialog that just showed the first row would fail the
    // next two checks.
    list->topLevelItem(1)->setSelected(true);
    EXPECT_EQ(FieldText(&dialog, FileField), "data.csv.000001");
    EXPECT_EQ(FieldText(&dialog, DigestField), "84983E441C3BD26EBAAE4AA1F95129E5E54670F1");

    list->clearSelection();
    EXPECT_EQ(FieldText(&dialog, FileField), "");
    EXPECT_EQ(FieldText(&dialog, DigestField), "");
    EXPECT_EQ(dialog.windowTitle(), "Files' SHA-1 Digests");
    EXPECT_EQ(list->headerItem()->text(0), "File Name (Input File/Output Merge File/Sub-File)");
}

// A failed copy gives a single box: the dialog's own sentence, a blank line, then the error text
// supplied by the digests. A successful copy gives one Information box.
TEST_F(DigestListTest, CopyConfirmsOrShowsBothErrorBoxes) {
    using enum DigestListDialogControl;
    struct Case {
        bool succeeds;
        std::vector<std::pair<QString, QString>> boxes;  // caption, text
    };
    const Case cases[] = {
        {true, {{"Information", "Records have been copied to the clipboard."}}},
        {false, {{"Error", "Failed to copy records to the clipboard.\n\nNo data to be copied."}}},
    };
    for (const Case& c : cases) {
        digests.copyResult = c.succeeds;
        // The error is set in the successful case too, so the check of the text also proves that a
        // leftover error is not shown after a copy that worked.
        digests.error = "No data to be copied.";
        DigestListDialog dialog(digests);
        BoxRecorder recorder;
        Control<QPushButton>(&dialog, CopyButton)->click();
        // An ASSERT, because the loop below indexes recorder.boxes up to the expected count; with
        // fewer boxes it would read past the end.
        ASSERT_EQ(recorder.boxes.size(), c.boxes.size());
        for (std::size_t i = 0; i < c.boxes.size(); ++i) {
            EXPECT_EQ(recorder.boxes[i].caption, c.boxes[i].first);
            EXPECT_EQ(recorder.boxes[i].text, c.boxes[i].second);
            EXPECT_EQ(recorder.boxes[i].icon, c.succeeds ? BoxIcon::Information : BoxIcon::Error);
        }
    }
}

// ---- Statistics --------------------------------------------------------------------------

TEST(ByteRateTest, RoundsDownAndFallsBackToTheByteCount) {
    struct Case {
        std::uint64_t bytes;
        std::uint32_t ms;
        std::uint64_t rate;
    };
    // The rate is in bytes per second, bytes * 1000 / ms. 1000 bytes in 3 ms give 333333.3, cut to
    // 333333. For 2^62 bytes in 1 ms the true rate does not fit 64 bits, so the largest 64-bit
    // value is expected. 5368709120 bytes in 4000 ms give a quarter of the count, 1342177280; that
    // count is itself beyond 32 bits.
    const Case cases[] = {
        {1000, 0, 1000},    // no time: the bytes themselves
        {1000, 3, 333333},  // rounded towards zero
        {1048577, 1000, 1048577},
        {std::uint64_t{1} << 62, 1, std::uint64_t(-1)},  // no wrap in bytes * 1000
        {5368709120ull, 4000, 1342177280ull},
    };
    for (const Case& c : cases) EXPECT_EQ(ByteRate(c.bytes, c.ms), c.rate) << c.bytes << " / " << c.ms;
}

class StatisticsTest : public DialogTest {};

TEST_F(StatisticsTest, FillsTheNineFields) {
    using enum StatisticsDialogControl;
    // The values sit at the edges: a read time of 0 ms, which would divide by zero, a byte count
    // just over 1 KB, and the longest write time that 32 bits can hold.
    RunStatistics s{"/in/data.csv", 2048, 2048, 0, 1025, 0xFFFFFFFFu};
    StatisticsDialog dialog(s);
    EXPECT_EQ(FieldText(&dialog, FileField), "/in/data.csv");
    EXPECT_EQ(FieldText(&dialog, FileSizeField), "2,048 bytes (2.0000 KB)");
    EXPECT_EQ(FieldText(&dialog, BytesReadField), "2,048 bytes (2.0000 KB)");
    EXPECT_EQ(FieldText(&dialog, ReadTimeField), " 0: 0: 0 [ 0 ms ]");
    EXPECT_EQ(FieldText(&dialog, ReadRateField), "2,048 bytes (2.0000 KB)");  // 0 ms: the byte count
    // 1025 / 1024 is 1.00098, shown with four decimals as 1.0010.
    EXPECT_EQ(FieldText(&dialog, BytesWrittenField), "1,025 bytes (1.0010 KB)");
    // 4,294,967,295 ms are 4,294,967 whole seconds: 1193 hours take 4,294,800 of them, and the 167
    // left are 2 minutes and 47 seconds. The hours are not folded into days.
    EXPECT_EQ(FieldText(&dialog, WriteTimeField), "1193: 2:47 [ 4,294,967,295 ms ]");
    // 1025 * 1000 / 4,294,967,295 is below one and rounds down to 0. The bracket with the larger
    // unit is left out for such a small count.
    EXPECT_EQ(FieldText(&dialog, WriteRateField), "0 bytes");
    // The total is the 32-bit sum of the two stopwatches.
    EXPECT_EQ(FieldText(&dialog, ElapsedTimeField), "1193: 2:47 [ 4,294,967,295 ms ]");
    EXPECT_TRUE(Control<QLineEdit>(&dialog, BytesReadField)->isReadOnly());
}

// ---- About box ---------------------------------------------------------------------------

class AboutTest : public DialogTest {};

TEST_F(AboutTest, ShowsVersionTextsAndTicks) {
    using enum AboutDialogControl;
    // Made before the dialog, so that a box shown from the dialog's constructor is recorded as
    // well.
    BoxRecorder recorder;
    AboutDialog dialog;
    EXPECT_TRUE(recorder.boxes.empty()) << "the banner loads";
    const VersionTexts& v = ProgramVersionTexts();
    EXPECT_EQ(Control<QLabel>(&dialog, ProductNameText)->text(), v.productName);
    EXPECT_EQ(Control<QLabel>(&dialog, VersionText)->text(), v.productVersion);
    EXPECT_TRUE(v.productVersion.startsWith("Version ")) << v.productVersion.toStdString();
    // Three dots mean a version of four parts after the word "Version".
    EXPECT_EQ(v.productVersion.count('.'), 3);
    EXPECT_FALSE(v.legalNotice.isEmpty());
    EXPECT_FALSE(Control<QLabel>(&dialog, Banner)->pixmap().isNull());

    EXPECT_EQ(dialog.UptimeTimer()->interval(), 888);
    EXPECT_TRUE(dialog.UptimeTimer()->isActive());
    auto* uptime = Control<QLabel>(&dialog, UptimeText);
    // The label is emptied first, so the text found afterwards can come only from the tick and not
    // from the constructor.
    uptime->clear();
    // timeout is a private signal of QTimer and cannot be emitted from outside the class. Invoking
    // it by name runs the connected slots at once, without waiting for the interval to pass.
    QMetaObject::invokeMethod(dialog.UptimeTimer(), "timeout");
    EXPECT_TRUE(uptime->text().endsWith(" ms ]")) << uptime->text().toStdString();
}

// ---- Splash -----------------------------------------------------------------------------

TEST_F(AboutTest, SplashSeesThroughTheKeyColourOnly) {
    const QImage picture = SplashPicture().toImage();
    // An ASSERT, because the pixel reads below use fixed coordinates that are meaningful only in a
    // picture of this size.
    ASSERT_EQ(picture.size(), kSplashPictureSize);
    // QColor::rgb gives a value with full alpha, so it compares equal only to an opaque pixel of
    // the key colour.
    const QRgb key = kSplashKeyColour.rgb();
    EXPECT_EQ(picture.pixel(0, 0), key) << "the corners lie outside the card";
    EXPECT_NE(picture.pixel(187, 112), key);

    GraphicUserInterface::CSplash splash(SplashPicture(), kSplashKeyColour);
    splash.Show();
    // The window is dereferenced in the checks that follow, so the test has to stop here if Show
    // made none.
    ASSERT_NE(splash.Window(), nullptr);
    EXPECT_EQ(splash.Window()->size(), kSplashPictureSize);
    EXPECT_TRUE(splash.Window()->windowFlags() & Qt::WindowStaysOnTopHint);
    // The mask is the part of the window that shows. The corner, which has the key colour, must
    // lie outside it, and the point found above to have another colour must lie inside.
    const QRegion visible = splash.Window()->mask();
    EXPECT_FALSE(visible.contains(QPoint(0, 0)));
    EXPECT_TRUE(visible.contains(QPoint(187, 112)));
    splash.Hide();
    // Window gives null once the splash is hidden, so a pointer taken while it was showing must
    // not be used after Hide.
    EXPECT_EQ(splash.Window(), nullptr);

    // A default QColor is invalid and here means that there is no key colour. No mask is then set,
    // and QWidget::mask returns an empty region, which stands for a window shown whole.
    GraphicUserInterface::CSplash opaque(SplashPicture(), QColor());
    opaque.Show();
    EXPECT_TRUE(opaque.Window()->mask().isEmpty());
}

// ---- Options page ------------------------------------------------------------------------

class OptionsTest : public DialogTest {
protected:
    // Pages are filled from options.values and write back to it, and options.stores counts the
    // writes. As a page also stores when it is destroyed, a page from an earlier scope can change
    // what the next one loads.
    FakeOptions options;
};

// Every control is read straight after construction, so a changed default in the settings or in
// the page shows up here. The password box must hide its text from the start.
TEST_F(OptionsTest, FreshSettingsShowTheDefaults) {
    using enum OptionsPageControl;
    OptionsPage page(options);
    EXPECT_EQ(Control<QSpinBox>(&page, SmtpPortNumber)->value(), 25);
    EXPECT_EQ(Control<QComboBox>(&page, FormatList)->currentText(), "ZIP");
    EXPECT_EQ(Control<QSlider>(&page, RatioSlider)->value(), 5);
    EXPECT_EQ(FieldText(&page, TemporaryDirectoryField), "");
    EXPECT_FALSE(Control<QLineEdit>(&page, TemporaryDirectoryField)->isReadOnly());
    EXPECT_EQ(Control<QComboBox>(&page, LineTerminatorList)->currentText(), "Carriage Return and New Line (\\r\\n)");
    EXPECT_EQ(Control<QSlider>(&page, RatioSlider)->maximum(), 10);
    EXPECT_EQ(Control<QComboBox>(&page, SmtpSecurityList)->currentText(), "None");
    EXPECT_EQ(Control<QComboBox>(&page, SmtpAuthList)->currentText(), "None");
    EXPECT_EQ(Control<QLineEdit>(&page, SmtpPasswordField)->echoMode(), QLineEdit::Password);
}

TEST_F(OptionsTest, ChoosingASecurityMovesOnlyAnotherModesUsualPort) {
    using enum OptionsPageControl;
    struct Case {
        int port, security, expected;
    };
    // The usual ports are 25 for mode 0, 587 for mode 1 and 465 for mode 2. A port that is usual
    // for another mode moves: 465 with mode 0 becomes 25. 587 with mode 1 already fits, and 2525
    // is usual for no mode, so both stay.
    const Case cases[] = {{25, 1, 587},  {25, 2, 465},  {587, 0, 25},    {587, 2, 465},  {465, 0, 25},
                          {465, 1, 587}, {587, 1, 587}, {2525, 2, 2525}, {2525, 0, 2525}};
    for (const Case& c : cases) {
        // Only the port is set anew. The mode a page starts with is the one the previous case's
        // page stored as it was destroyed, so the index set below may already be current, as with
        // 587 and mode 1.
        options.values.smtpPort = c.port;
        OptionsPage page(options);
        auto* list = Control<QComboBox>(&page, SmtpSecurityList);
        // setCurrentIndex emits currentIndexChanged but not activated, which Qt sends only for a
        // choice by the user. The port follows activated, so the signal has to be sent by hand.
        list->setCurrentIndex(c.security);
        emit list->activated(c.security);  // as a choice with the mouse or keys
        EXPECT_EQ(Control<QSpinBox>(&page, SmtpPortNumber)->value(), c.expected)
            << c.port << " with mode " << c.security;
    }
    // Filling the page from the settings is no choice: the port stays as stored.
    options.values.smtpPort = 25;
    // Port 25 is the usual one for no security, so a page that treated loading as a choice would
    // move it to 465 here.
    options.values.smtpSecurity = 2;
    OptionsPage page(options);
    EXPECT_EQ(Control<QSpinBox>(&page, SmtpPortNumber)->value(), 25);
    EXPECT_EQ(Control<QComboBox>(&page, SmtpSecurityList)->currentText(), "TLS");
}

TEST_F(OptionsTest, SmtpAccountKeepsTheStoredPasswordFormAndAnUnlistedType) {
    using enum OptionsPageControl;
    options.values.smtpAuthType = "XOAUTH2";
    options.values.smtpStoredPassword = "stored-form";
    OptionsPage page(options);
    auto* auth = Control<QComboBox>(&page, SmtpAuthList);
    // No entry matches XOAUTH2, so none is selected. The first entry must not be taken instead: it
    // would be stored as "no authentication".
    EXPECT_EQ(auth->currentIndex(), -1);
    // The box shows a mask of fixed length, never the stored form.
    const QString mask = FieldText(&page, SmtpPasswordField);
    // The mask has 8 characters and the stored form 11, so the box does not give away the length
    // either.
    EXPECT_EQ(mask.size(), 8);
    EXPECT_NE(mask, "stored-form");
    // Nothing has been touched. The page must tell "no entry selected" and "mask unchanged" from
    // real input, or this store would drop the type and save the mask as the password.
    page.StoreOptionsPage();
    EXPECT_EQ(options.values.smtpAuthType, "XOAUTH2");
    EXPECT_EQ(options.values.smtpStoredPassword, "stored-form");

    // Index 3 is CRAM-MD5. Selecting a listed entry replaces the unlisted type that the page kept
    // until now.
    auth->setCurrentIndex(3);
    Control<QComboBox>(&page, SmtpSecurityList)->setCurrentIndex(2);
    Control<QLineEdit>(&page, SmtpLoginField)->setText("splitter");
    Control<QLineEdit>(&page, SmtpPasswordField)->setText("typed");
    page.StoreOptionsPage();
    EXPECT_EQ(options.values.smtpAuthType, "CRAM-MD5");
    EXPECT_EQ(options.values.smtpSecurity, 2);
    EXPECT_EQ(options.values.smtpLogin, "splitter");
    // The prefix shows that the typed text went through the settings' protection and was not
    // stored as it was typed.
    EXPECT_EQ(options.values.smtpStoredPassword, "protected:typed");
    // The box now shows the mask again, so the next store keeps the stored form.
    EXPECT_EQ(FieldText(&page, SmtpPasswordField), mask);
    // "None" is stored as an empty type. The password stays, so choosing "None" for a while does
    // not lose it.
    auth->setCurrentIndex(0);
    page.StoreOptionsPage();
    EXPECT_EQ(options.values.smtpAuthType, "");
    EXPECT_EQ(options.values.smtpStoredPassword, "protected:typed");
}

TEST_F(OptionsTest, StoresWhatTheControlsShowAndStoresWhenDestroyed) {
    using enum OptionsPageControl;
    {
        // The page has a scope of its own so that its destructor does the storing: the count is 0
        // at the end of the scope and 1 after it, although StoreOptionsPage is not called here.
        OptionsPage page(options);
        Control<QLineEdit>(&page, SmtpServerField)->setText("smtp.example.org");
        Control<QSpinBox>(&page, SmtpPortNumber)->setValue(2525);
        Control<QComboBox>(&page, FormatList)->setCurrentIndex(1);
        Control<QSlider>(&page, RatioSlider)->setValue(9);
        Control<QComboBox>(&page, LineTerminatorList)->setCurrentIndex(0);
        // Stands in for the user's choice of a folder. The path goes into the page's field and
        // reaches the settings only with the final store. TearDown removes the handler again.
        SetFileDialogHandler([](QWidget*, const FileDialogRequest& request) {
            EXPECT_EQ(request.kind, FileDialogKind::Folder);
            return QStringList{"/var/tmp/work"};
        });
        Control<QPushButton>(&page, BrowseTemporaryDirectoryButton)->click();
        EXPECT_EQ(options.stores, 0);
    }
    // Exactly one store: changing the controls and browsing must not write the settings.
    EXPECT_EQ(options.stores, 1);
    EXPECT_EQ(options.values.smtpServer, "smtp.example.org");
    EXPECT_EQ(options.values.smtpPort, 2525);
    EXPECT_EQ(options.values.compressionFormat, 1);
    EXPECT_EQ(options.values.compressionRatio, 9);
    EXPECT_EQ(options.values.temporaryDirectory, "/var/tmp/work");
    EXPECT_EQ(options.values.lineTerminator, 0);
}

// A login without STARTTLS or TLS would send the password in clear: the page says so beside it,
// as soon as the lists make it so, and no longer once they do not.
TEST_F(OptionsTest, TheClearPasswordWarningFollowsSecurityAndAuthentication) {
    using enum OptionsPageControl;
    // The page is never shown, so isVisible would be false for every child. isHidden tells only
    // whether the label itself was hidden, which is what the page controls.
    const auto warned = [](OptionsPage& page) { return !Control<QLabel>(&page, SmtpPasswordWarning)->isHidden(); };
    struct Case {
        int security;  // index in the Security list: None, STARTTLS, TLS
        int auth;      // index in the Authentication list: None, PLAIN, LOGIN, CRAM-MD5
        bool warned;
    };
    // All twelve pairs of three security modes and four authentication types. The warning is due
    // exactly when security is None and some type is chosen, CRAM-MD5 included.
    const Case cases[] = {
        {0, 0, false}, {0, 1, true},  {0, 2, true},  {0, 3, true},  {1, 0, false}, {1, 1, false},
        {1, 2, false}, {1, 3, false}, {2, 0, false}, {2, 1, false}, {2, 2, false}, {2, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "security " << c.security << ", authentication " << c.auth);
        // As the settings fill the page ...
        options.values.smtpSecurity = c.security;
        options.values.smtpAuthType = QStringList{"", "PLAIN", "LOGIN", "CRAM-MD5"}[c.auth];
        OptionsPage filled(options);
        EXPECT_EQ(warned(filled), c.warned);
        // ... and as the user changes the lists, in either order.
        for (const bool securityFirst : {true, false}) {
            // The page starts on other entries than the case wants, so that both calls below are
            // real changes. Both settings are set anew in each round because the page of the round
            // before stored its own when it was destroyed.
            options.values.smtpSecurity = c.security == 0 ? 1 : 0;
            options.values.smtpAuthType = c.auth == 0 ? "LOGIN" : "";
            OptionsPage page(options);
            auto* security = Control<QComboBox>(&page, SmtpSecurityList);
            auto* auth = Control<QComboBox>(&page, SmtpAuthList);
            // The order matters for what happens between. Wanting STARTTLS with PLAIN, the page
            // starts with None and no type: with authentication first it passes through None with
            // PLAIN, where the warning is due, and the change of security must then take it away.
            // No activated signal is sent, so the warning has to follow any change of index.
            if (securityFirst) security->setCurrentIndex(c.security);
            auth->setCurrentIndex(c.auth);
            if (!securityFirst) security->setCurrentIndex(c.security);
            EXPECT_EQ(warned(page), c.warned);
            EXPECT_EQ(Control<QLabel>(&page, SmtpPasswordWarning)->text(),
                      "The password travels in clear: choose STARTTLS or TLS.");
        }
    }
    // A type the list does not know is still a login.
    options.values.smtpSecurity = 0;
    // No list entry is selected for this type, so the index is -1. A page that looked only for an
    // index above 0 would miss this login.
    options.values.smtpAuthType = "XOAUTH2";
    OptionsPage unlisted(options);
    EXPECT_TRUE(warned(unlisted));
}

// Lets the page's thread run until its connection test has ended; false after a minute (a hang).
bool SmtpTestEnds(const OptionsPage& page) {
    // 6000 rounds with a sleep of 10 ms each make at least 60 seconds. Events are processed in
    // every round, so that whatever is posted to this thread is delivered while it waits.
    for (int i = 0; i < 6000 && page.SmtpTestRunning(); ++i) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Asked again after the loop, as the loop ends both when the test is over and when the rounds
    // run out.
    return !page.SmtpTestRunning();
}

// The box says what the test did: a success claims a login only when one was asked for (the
// library logs in whenever it is given a type, or fails); a login the library would not make is
// a failure with the library's words.
TEST_F(OptionsTest, TheTestBoxSaysWhetherALoginWasMade) {
    using enum OptionsPageControl;
    struct Case {
        const char* what;
        int security, auth;
        SmtpTestOutcome outcome;
        QString caption;
        QString text;  // the whole text, or a part of it for the library's failures
    };
    // The two successes differ only in whether a type was chosen, and the text must say which it
    // was. The failures take their text from the real MailLibraryErrorText, so these cases also
    // fail if its wording loses the phrase looked for.
    const Case cases[] = {
        {"no type chosen",
         0,
         0,
         {true, {}},
         "Information",
         "Connected to the SMTP server successfully. No login was tried: no authentication type is chosen."},
        {"a login under STARTTLS",
         1,
         1,
         {true, {}},
         "Information",
         "Connected to the SMTP server and logged in successfully."},
        {"a login refused without TLS",
         0,
         1,
         {false, QString::fromStdU16String(MailLibraryErrorText(PLK_E_AUTH_NEEDS_TLS, ""))},
         "Error",
         "Login Without TLS Refused"},
        {"a mechanism the server does not offer",
         2,
         3,
         {false, QString::fromStdU16String(MailLibraryErrorText(PLK_E_AUTH_NOT_OFFERED, "AUTH PLAIN LOGIN"))},
         "Error",
         "Does Not Offer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        options.testOutcome = c.outcome;
        options.values.smtpSecurity = c.security;
        options.values.smtpAuthType = QStringList{"", "PLAIN", "LOGIN", "CRAM-MD5"}[c.auth];
        OptionsPage page(options);
        // Must exist before the click, since the box can come at any time from then on.
        BoxRecorder recorder;
        Control<QPushButton>(&page, SmtpTestButton)->click();
        // The click only has to start the test, so the box is counted after the run has ended. An
        // ASSERT, because counting while it still runs would tell nothing.
        ASSERT_TRUE(SmtpTestEnds(page));
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].caption, c.caption);
        EXPECT_TRUE(recorder.boxes[0].text.contains(c.text)) << recorder.boxes[0].text.toStdString();
        EXPECT_EQ(recorder.boxes[0].icon, c.outcome.connected ? BoxIcon::Information : BoxIcon::Error);
    }
}

TEST_F(OptionsTest, CancelledBrowseAndUnknownFormat) {
    using enum OptionsPageControl;
    options.values.temporaryDirectory = "/kept";
    options.values.compressionFormat = 7;
    OptionsPage page(options);
    // An empty list is how a cancelled dialog answers. It must leave the field alone and not be
    // taken for an empty path.
    SetFileDialogHandler([](QWidget*, const FileDialogRequest&) { return QStringList{}; });
    Control<QPushButton>(&page, BrowseTemporaryDirectoryButton)->click();
    EXPECT_EQ(FieldText(&page, TemporaryDirectoryField), "/kept");
    EXPECT_EQ(Control<QComboBox>(&page, FormatList)->currentIndex(), -1);
    page.StoreOptionsPage();
    // Unlike an unlisted authentication type, an unknown format is not kept: 7 selects no entry,
    // and the index -1 is what gets stored.
    EXPECT_EQ(options.values.compressionFormat, -1);
}

// ---- Send Email --------------------------------------------------------------------------

class MailTest : public DialogTest {
protected:
    FakeMail mail;
    // A valid sender without recipients is a pair the dialog accepts, so tests that do not touch
    // the addresses can close it without a refusal.
    void SetUp() override { mail.values = {"me@example.org", "", "Parts", "", false}; }
};

TEST_F(MailTest, RefusesBadAddressesAndKeepsTheFocusThere) {
    using enum MailDialogControl;
    struct Case {
        QString sender;
        QString recipients;
        QString box;                               // empty: accepted
        std::optional<MailDialogControl> focused;  // after a refusal
    };
    // The sender is checked first, and only one error is shown even when both fields are empty. An
    // empty sender is refused but an empty recipient list is accepted. Recipients are separated by
    // a comma alone: the same two addresses with a blank after the comma are refused.
    const Case cases[] = {
        {"", "", "Invalid sender email address.", SenderField},
        {"not an address", "you@example.org", "Invalid sender email address.", SenderField},
        {"me@example.org", "you@example.org, him@example.org", "Invalid recipient email address(es).", RecipientsField},
        {"me@example.org", "you@example.org,him@example.org", "", std::nullopt},
        {"me@example.org", "", "", std::nullopt},
    };
    for (const Case& c : cases) {
        // The counter is reset because each case expects its own number: one store when accepted,
        // none when refused.
        mail.stores = 0;
        MailDialog dialog(mail);
        // A refusal must leave the dialog open, and isVisible can tell that only for a dialog that
        // was shown.
        dialog.show();
        Control<QLineEdit>(&dialog, SenderField)->setText(c.sender);
        Control<QLineEdit>(&dialog, RecipientsField)->setText(c.recipients);
        BoxRecorder recorder;
        Control<QPushButton>(&dialog, CloseButton)->click();
        if (c.box.isEmpty()) {
            EXPECT_TRUE(recorder.boxes.empty());
            EXPECT_EQ(mail.stores, 1);
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(mail.values.recipients, c.recipients);
        } else {
            ASSERT_EQ(recorder.boxes.size(), 1u);
            EXPECT_EQ(recorder.boxes[0].caption, "Error");
            EXPECT_EQ(recorder.boxes[0].text, c.box);
            EXPECT_EQ(mail.stores, 0);
            EXPECT_TRUE(dialog.isVisible());
            // The dialog's focusWidget names the child that would have the focus even if the
            // window is not active, so the check does not depend on offscreen window activation.
            // The optional is set in every case that names a box.
            EXPECT_EQ(dialog.focusWidget(), Control<QLineEdit>(&dialog, *c.focused));
        }
    }
}

// The body goes out as UTF-8 at any length: the editor gives back what it was given, whole.
TEST_F(MailTest, BodyComesBackWholeInAnyLanguageAndAtAnyLength) {
    using enum MailDialogControl;
    // The literal with the euro sign is split because a hex escape takes all hex digits that
    // follow, and the "a" of "after" is one. The parcel needs two UTF-16 units, so a count of
    // characters and one of units differ. The body with both \r\n and \n must keep each line end
    // as it is.
    const QString cases[] = {
        QString::fromUtf8("caf\xC3\xA9 <b>ok</b>"),
        QString::fromUtf8("before\xE2\x82\xAC"
                          "after"),                           // beyond U+00FF
        QString::fromUtf8("\xF0\x9F\x93\xA6 parcel"),         // beyond U+FFFF
        QString(5000, QChar('x')),                            // beyond the 4095 bytes of old
        QString(3000, QChar(0x0416)) + QStringLiteral("\n"),  // 6,000 bytes of UTF-8
        QStringLiteral("line one\r\nline two\n"),
        QString(),
    };
    for (const QString& body : cases) {
        SCOPED_TRACE(body.left(20).toStdString());
        mail.values.contents = body;
        MailDialog dialog(mail);
        ASSERT_NE(dialog.Editor(), nullptr);
        Control<QCheckBox>(&dialog, HtmlCheck)->setChecked(true);
        // Not inspected: it only answers a box, should closing the dialog show one.
        BoxRecorder recorder;
        Control<QPushButton>(&dialog, CloseButton)->click();
        EXPECT_EQ(mail.values.contents, body);
        EXPECT_TRUE(mail.values.html);
    }
}

// ---- FTP ---------------------------------------------------------------------------------

struct FakeFtp : FtpAccess {
    // The fourth value is the stored form of the password, which differs from what PlainPassword
    // answers. A test can thus tell which of the two reached the connection tester.
    FtpValues values{"127.0.0.1", 2121, "user", "U1RPUkVE", "/in"};
    // Nothing means that the password box was left alone; an empty string means that the user
    // cleared it, which is a new password too.
    std::optional<QString> typed;
    int stores = 0;
    QString trusted;
    void TrustHostKey(const QString& fingerprint) override { trusted = fingerprint; }
    FtpValues Load() const override { return values; }
    QString PlainPassword() override { return "plain-secret"; }
    QString Store(const FtpValues& v, const std::optional<QString>& newPassword) override {
        values = v;
        typed = newPassword;
        ++stores;
        return {};
    }
};

struct RecordingTester : FtpConnectionTester {
    FtpTestOutcome outcome{FtpTestOutcome::Result::Connected, {}, {}};
    std::vector<FtpTestOutcome> nextOutcomes;  // answered first, in order
    QString server, user, password, remotePath;
    std::optional<FtpProtocol> protocol;
    int tests = 0;
    FtpTestOutcome Test(const FtpTestRequest& request, qtxfs::RunControl&) override {
        server = request.server;
        user = request.user;
        password = request.password;
        remotePath = request.remotePath;
        protocol = request.protocol;
        // The count before the increment decides, and tests - 1 is that same number. With one
        // entry the first call sees 0 < 1 and returns entry 0; the second sees 1 and falls back to
        // outcome. A test that refills nextOutcomes must therefore set tests back to 0.
        if (tests++ < static_cast<int>(nextOutcomes.size())) return nextOutcomes[tests - 1];
        return outcome;
    }
};

class FtpTest : public DialogTest {
protected:
    FakeFtp ftp;
    RecordingTester tester;
};

TEST_F(FtpTest, PasswordBoxShowsTheStoredFormAndOnlyATypedPasswordIsStored) {
    using enum FtpDialogControl;
    struct Case {
        std::optional<QString> typedIntoBox;  // nothing: box untouched
        std::optional<QString> stored;        // what reaches the settings as a new password
        QString tested;                       // what the connection test logs in with
    };
    // With the box untouched the test logs in with PlainPassword, not with the stored form the box
    // holds. A cleared box logs in with an empty password and does not fall back to the stored
    // one.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "plain-secret"},
        {QString(""), QString(""), ""},
        {QString("n3w"), QString("n3w"), "n3w"},
    };
    for (const Case& c : cases) {
        FtpDialog dialog(ftp, tester);
        auto* box = Control<QLineEdit>(&dialog, PasswordField);
        // This holds in the later rounds too, although the fake replaces its values by what the
        // dialog stored: the dialog passes the old stored form on unchanged and hands a new
        // password over separately.
        EXPECT_EQ(box->text(), "U1RPUkVE");
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        if (c.typedIntoBox) box->setText(*c.typedIntoBox);
        BoxRecorder recorder;
        Control<QPushButton>(&dialog, TestConnectionButton)->click();
        EXPECT_EQ(tester.password, c.tested);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_TRUE(recorder.boxes[0].text.startsWith("Connected to the server successfully."));
        Control<QPushButton>(&dialog, CloseButton)->click();
        EXPECT_EQ(ftp.typed, c.stored);
        EXPECT_EQ(ftp.values.server, "127.0.0.1");
        EXPECT_EQ(ftp.values.port, 2121);
    }
    // One store for each of the three closes; the connection tests store nothing.
    EXPECT_EQ(ftp.stores, 3);
}

// The test logs in with what the fields hold, however long: a cut server name is another host,
// a cut password a failed login.
TEST_F(FtpTest, TheTestTakesServerLoginAndPasswordWhole) {
    using enum FtpDialogControl;
    // The server name has 198 characters. The login has 200 characters but 400 bytes in UTF-8, and
    // the password 200 characters and 202 bytes, so a limit counted in bytes would show as well as
    // one counted in characters.
    const QString server = QString(190, QChar('s')) + QStringLiteral(".example");
    const QString user = QString(100, QChar(0x00E9)) + QString(100, QChar(0x0416));
    const QString password = QString(199, QChar('p')) + QChar(0x20AC);
    ASSERT_EQ(password.size(), 200);
    FtpDialog dialog(ftp, tester);
    Control<QLineEdit>(&dialog, ServerField)->setText(server);
    Control<QLineEdit>(&dialog, LoginField)->setText(user);
    Control<QLineEdit>(&dialog, PasswordField)->setText(password);
    BoxRecorder recorder;
    // Called directly instead of through the button, because it returns whether the test passed.
    EXPECT_TRUE(dialog.TestFtpConnection());
    EXPECT_EQ(tester.server, server);
    EXPECT_EQ(tester.user, user);
    EXPECT_EQ(tester.password, password);
    Control<QPushButton>(&dialog, CloseButton)->click();
    EXPECT_EQ(ftp.values.server, server);
    EXPECT_EQ(ftp.values.login, user);
    EXPECT_EQ(ftp.typed, password);
}

// Plain FTP sends the password in clear: the dialog says so beside it while plain FTP is chosen.
TEST_F(FtpTest, TheClearPasswordWarningFollowsTheProtocol) {
    using enum FtpDialogControl;
    struct Case {
        FtpProtocol protocol;
        bool warned;
    };
    const Case cases[] = {{FtpProtocol::Ftp, true},
                          {FtpProtocol::FtpExplicitTls, false},
                          {FtpProtocol::FtpImplicitTls, false},
                          {FtpProtocol::Sftp, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.protocol));
        ftp.values.protocol = c.protocol;
        FtpDialog filled(ftp, tester);
        // The dialog is not shown, so the label's own hidden flag is asked here as well.
        EXPECT_EQ(!Control<QLabel>(&filled, PasswordWarning)->isHidden(), c.warned);
        // Chosen from another protocol.
        ftp.values.protocol = c.protocol == FtpProtocol::Ftp ? FtpProtocol::Sftp : FtpProtocol::Ftp;
        FtpDialog dialog(ftp, tester);
        // The list index is taken from the enum value, so the order of the entries must match the
        // order of FtpProtocol. The dialog starts on another protocol, which makes this a real
        // change.
        Control<QComboBox>(&dialog, ProtocolField)->setCurrentIndex(static_cast<int>(c.protocol));
        auto* warning = Control<QLabel>(&dialog, PasswordWarning);
        EXPECT_EQ(!warning->isHidden(), c.warned);
        EXPECT_EQ(warning->text(), "The password travels in clear: choose FTP over TLS or SFTP.");
    }
}

// One box per outcome, captioned by its kind; the library's or server's words go below it, shown
// as text whatever they hold. A folder that is missing and one that takes no file are told apart.
TEST_F(FtpTest, TestOutcomeBoxes) {
    using R = FtpTestOutcome::Result;
    struct Case {
        FtpTestOutcome outcome;
        QString remotePath;
        QString caption, text, details;
        bool passed;
    };
    const Case cases[] = {
        {{R::OpenFailed, {}, {}}, "/in", "Error", "The transfer library could not be initialized.", "", false},
        {{R::Connected, {}, {}},
         "/in",
         "Information",
         "Connected to the server successfully. The remote folder \"/in\" exists and is writable.",
         "",
         true},
        {{R::Connected, {}, {}},
         "",
         "Information",
         "Connected to the server successfully. The login folder exists and is writable.",
         "",
         true},
        {{R::FolderMissing, "550 No such directory", {}},
         "/in",
         "Warning",
         "Connected to the server successfully, but the remote folder \"/in\" does not exist (or is not a "
         "folder). The uploads will try to create it.",
         "550 No such directory",
         false},
        {{R::FolderNotWritable, "553 Could not create file", {}},
         "/in",
         "Error",
         "Connected to the server successfully, but the remote folder \"/in\" is not writable: the server "
         "refused to store a test file there.",
         "553 Could not create file",
         false},
        {{R::Failed, "Login denied", {}}, "/in", "Error", "Failed to connect to the server.", "Login denied", false},
        // A server's reply with a window title and a clear-screen in it shows them as text.
        {{R::Failed,
          "530 \x1b]0;owned\x07\x1b[2J\xc2\x9b"
          "31mno\nsecond line",
          {}},
         "/in",
         "Error",
         "Failed to connect to the server.",
         "530 \\x1b]0;owned\\x07\\x1b[2J\\u009b31mno\nsecond line",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        tester.outcome = c.outcome;
        ftp.values.remotePath = c.remotePath;
        FtpDialog dialog(ftp, tester);
        BoxRecorder recorder;
        EXPECT_EQ(dialog.TestFtpConnection(), c.passed);
        // The folder reaches the tester as it was entered, even when empty; only the wording of
        // the box replaces it.
        EXPECT_EQ(tester.remotePath, c.remotePath);
        ASSERT_EQ(recorder.boxes.size(), 1u);
        EXPECT_EQ(recorder.boxes[0].caption, c.caption);
        EXPECT_EQ(recorder.boxes[0].text, c.text);
        EXPECT_EQ(recorder.boxes[0].details, c.details);
    }
}

TEST_F(FtpTest, ChoosingAProtocolMovesOnlyAnotherProtocolsUsualPort) {
    using enum FtpDialogControl;
    struct Case {
        int port, protocol, expectedPort;
    };
    // Entries 0 and 1 share the usual port 21, entry 2 has 990 and entry 3 has 22. So 21 stays
    // when entry 1 is chosen, 990 becomes 22 with entry 3, and 2121, usual for none of them,
    // stays.
    const Case cases[] = {
        {21, 3, 22}, {21, 2, 990}, {21, 1, 21}, {22, 1, 21}, {990, 0, 21}, {990, 3, 22}, {2121, 3, 2121},
    };
    for (const Case& c : cases) {
        ftp.values.port = c.port;
        // another one, so the choice is a change
        ftp.values.protocol = c.protocol == 0 ? FtpProtocol::Sftp : FtpProtocol::Ftp;
        FtpDialog dialog(ftp, tester);
        EXPECT_EQ(Control<QSpinBox>(&dialog, PortNumber)->value(), c.port);
        // Here a change of index alone moves the port, so no activated signal has to be sent as on
        // the options page.
        Control<QComboBox>(&dialog, ProtocolField)->setCurrentIndex(c.protocol);
        EXPECT_EQ(Control<QSpinBox>(&dialog, PortNumber)->value(), c.expectedPort) << c.port << " " << c.protocol;
        BoxRecorder recorder;
        Control<QPushButton>(&dialog, TestConnectionButton)->click();
        EXPECT_EQ(tester.protocol, static_cast<FtpProtocol>(c.protocol));
        Control<QPushButton>(&dialog, CloseButton)->click();
        EXPECT_EQ(ftp.values.protocol, static_cast<FtpProtocol>(c.protocol));
        EXPECT_EQ(ftp.values.port, c.expectedPort);
    }
    // A stored protocol shows, and its port stays whatever it is.
    ftp.values = {"h", 21, "u", "", "/", FtpProtocol::Sftp};
    FtpDialog dialog(ftp, tester);
    EXPECT_EQ(Control<QComboBox>(&dialog, ProtocolField)->currentText(), "SFTP");
    // 22 is the usual port for SFTP, so a dialog that treated filling the list as a choice would
    // show that instead of 21.
    EXPECT_EQ(Control<QSpinBox>(&dialog, PortNumber)->value(), 21);
}

TEST_F(FtpTest, AnUnknownHostKeyIsTrustedOnlyWhenTheUserSaysYes) {
    // A failure that carries a fingerprint is what makes the dialog ask; the failures without one
    // above lead straight to an error box.
    const FtpTestOutcome unknown{FtpTestOutcome::Result::Failed, "not known", "SHA256:abc"};
    for (const BoxAnswer answer : {BoxAnswer::Yes, BoxAnswer::No}) {
        const bool yes = answer == BoxAnswer::Yes;
        // The tester picks from nextOutcomes by this count, so without the reset the second round
        // would skip the unknown key and connect at once.
        tester.tests = 0;
        tester.nextOutcomes = {unknown};
        ftp.trusted.clear();
        FtpDialog dialog(ftp, tester);
        BoxRecorder recorder(answer);
        EXPECT_EQ(dialog.TestFtpConnection(), yes);
        // With Yes there are two boxes, the question and the result of the second attempt. With No
        // the question is the only one, and no error box follows it.
        ASSERT_EQ(recorder.boxes.size(), yes ? 2u : 1u);
        EXPECT_EQ(recorder.boxes[0].buttons, BoxButtons::YesNo);
        EXPECT_TRUE(recorder.boxes[0].text.contains("SHA256:abc")) << recorder.boxes[0].text.toStdString();
        // The fingerprint trusted must be the very one the question showed, and after No nothing
        // may be trusted.
        EXPECT_EQ(ftp.trusted, yes ? "SHA256:abc" : "");
        // With the key trusted the test connects again, now with it.
        EXPECT_EQ(tester.tests, yes ? 2 : 1);
        if (yes) {
            EXPECT_TRUE(recorder.boxes[1].text.startsWith("Connected to the server successfully."));
        }
    }
}

}  // namespace
}  // namespace qtxfs::ui::test
