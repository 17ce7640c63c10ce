// The keyboard and the window manager on the e-mail, FTP, About and statistics dialogs: Escape
// and the title bar's close button close each one (Escape cancels a running FTP test first),
// every button carries a mnemonic of its own, and each opens wholly on a 1600 x 1000 screen at
// 200 %.
#include <gtest/gtest.h>
#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "dialog_test_support.h"
#include "fakes.h"
#include "platform/run_control.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/ftp_dialog.h"
#include "ui/dialogs/ftp_dialog_controls.h"
#include "ui/dialogs/mail_dialog.h"
#include "ui/dialogs/statistics_dialog.h"

namespace qtxfs::ui::test {
namespace {

struct StillFtp : FtpAccess {
    FtpValues values{"127.0.0.1", 2121, "user", "", "/in"};
    int stores = 0;
    FtpValues Load() const override { return values; }
    QString PlainPassword() override { return {}; }
    QString Store(const FtpValues& v, const std::optional<QString>&) override {
        values = v;
        ++stores;
        return {};
    }
    void TrustHostKey(const QString&) override {}
};

// A test that runs until it is cancelled (bounded: a minute), as a silent server would.
struct HangingTester : FtpConnectionTester {
    std::atomic<bool> started{false};
    std::atomic<int> tests{0};
    FtpTestOutcome Test(const FtpTestRequest&, RunControl& control) override {
        ++tests;
        started = true;
        for (int i = 0; i < 60000 && !control.IsCancelled(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        started = false;
        return {FtpTestOutcome::Result::Failed, QStringLiteral("cancelled"), {}};
    }
};

void PressEscape(QWidget* dialog) {
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog, &escape);
}

// The dialogs of this set, each made fresh, with what its fakes need.
struct Made {
    std::unique_ptr<QDialog> dialog;
    std::function<int()> stores = [] { return 0; };
};

struct Fixtures {
    FakeMail mail;
    StillFtp ftp;
    HangingTester tester;
    RunStatistics statistics{QStringLiteral("/data/in.csv"), 5368709120ull, 5368709120ull, 4210, 5368709120ull, 9377};
};

using Maker = std::function<Made(Fixtures&)>;
struct Kind {
    const char* name;
    Maker make;
    bool stores;  // closing stores what the dialog shows
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {"about", [](Fixtures&) { return Made{std::make_unique<AboutDialog>()}; }, false},
        {"statistics", [](Fixtures& f) { return Made{std::make_unique<StatisticsDialog>(f.statistics)}; }, false},
        {"mail",
         [](Fixtures& f) {
             f.mail.values = {QStringLiteral("me@example.org"), QStringLiteral("you@example.org"),
                              QStringLiteral("Parts"), QStringLiteral("<p>body</p>"), true};
             return Made{std::make_unique<MailDialog>(f.mail), [&f] { return f.mail.stores; }};
         },
         true},
        {"ftp",
         [](Fixtures& f) {
             return Made{std::make_unique<FtpDialog>(f.ftp, f.tester), [&f] { return f.ftp.stores; }};
         },
         true},
    };
    return kinds;
}

class DialogKeysTest : public DialogTest {};

TEST_F(DialogKeysTest, EscapeAndTheCloseButtonCloseEveryDialog) {
    for (const Kind& kind : Kinds()) {
        for (const bool escape : {true, false}) {
            SCOPED_TRACE(std::string(kind.name) + (escape ? " escape" : " close button"));
            Fixtures fixtures;
            Made made = kind.make(fixtures);
            BoxRecorder recorder;
            made.dialog->show();
            if (escape)
                PressEscape(made.dialog.get());
            else
                EXPECT_TRUE(made.dialog->close());
            EXPECT_FALSE(made.dialog->isVisible());
            EXPECT_TRUE(recorder.boxes.empty());
            if (kind.stores) {
                EXPECT_EQ(made.stores(), 1) << "what it shows is kept";
            }
        }
    }
}

// Escape closes the e-mail dialog as "Close" does: a bad address is named and the dialog stays.
TEST_F(DialogKeysTest, EscapeKeepsTheMailDialogOpenOverABadAddress) {
    FakeMail mail;
    mail.values = {QStringLiteral("not an address"), QString(), QString(), QString(), false};
    MailDialog dialog(mail);
    dialog.show();
    BoxRecorder recorder;
    PressEscape(&dialog);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Error");
    EXPECT_EQ(mail.stores, 0);
}

// During a test Escape is the test's cancel and the dialog stays; the next Escape closes it. The
// title bar's close button during a test cancels it and closes once it has ended.
TEST_F(DialogKeysTest, EscapeCancelsARunningFtpTestFirst) {
    for (const bool closeButton : {false, true}) {
        SCOPED_TRACE(closeButton ? "close button" : "escape");
        StillFtp ftp;
        HangingTester tester;
        FtpDialog dialog(ftp, tester);
        dialog.show();
        BoxRecorder recorder;
        bool openAfterCancel = false, runningAtAction = false;
        auto* poll = new QTimer(&dialog);
        auto tries = std::make_shared<int>(0);
        QObject::connect(poll, &QTimer::timeout, &dialog, [&, poll, tries] {
            if (!tester.started && ++*tries < 6000) return;
            poll->stop();
            runningAtAction = dialog.TestRunning();
            if (closeButton)
                dialog.close();
            else
                PressEscape(&dialog);
            openAfterCancel = dialog.isVisible();
        });
        poll->start(10);
        EXPECT_FALSE(dialog.TestFtpConnection());
        EXPECT_TRUE(runningAtAction);
        EXPECT_TRUE(openAfterCancel) << "the cancel keeps the dialog";
        EXPECT_FALSE(dialog.TestRunning());
        EXPECT_TRUE(recorder.boxes.empty()) << "a cancelled test has nothing to tell";
        if (closeButton) {
            EXPECT_FALSE(dialog.isVisible()) << "closed once the test ended";
        } else {
            EXPECT_TRUE(dialog.isVisible());
            PressEscape(&dialog);
            EXPECT_FALSE(dialog.isVisible());
        }
        EXPECT_EQ(ftp.stores, 1);
    }
}

// Every button and check box has a mnemonic, and no letter is used twice within a dialog (the
// FTP test button's cancel text too).
TEST_F(DialogKeysTest, EveryButtonHasAMnemonicOfItsOwn) {
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        Fixtures fixtures;
        Made made = kind.make(fixtures);
        QStringList texts;
        for (const QAbstractButton* button : made.dialog->findChildren<QAbstractButton*>())
            if (!button->text().isEmpty()) texts << button->text();
        if (QString(kind.name) == "ftp") texts << QStringLiteral("Cancel &Test");
        QSet<QChar> letters;
        for (const QString& text : texts) {
            const qsizetype at = text.indexOf('&');
            ASSERT_TRUE(at >= 0 && at + 1 < text.size()) << text.toStdString() << " has no mnemonic";
            const QChar letter = text[at + 1].toLower();
            // The same button's two texts share their letter.
            if (text == QStringLiteral("Cancel &Test")) continue;
            EXPECT_FALSE(letters.contains(letter)) << text.toStdString() << " repeats a letter";
            letters.insert(letter);
        }
    }
}

// At 200 % on a 1600 x 1000 screen a window has 800 x 500 of our pixels: each dialog's smallest
// size must fit into that with room for its frame, and it opens inside the screen's free area.
TEST_F(DialogKeysTest, EveryDialogFitsAScreenAt200Percent) {
    const QSize room(800 - 48, 500 - 48);
    for (const Kind& kind : Kinds()) {
        SCOPED_TRACE(kind.name);
        Fixtures fixtures;
        Made made = kind.make(fixtures);
        QDialog* dialog = made.dialog.get();
        const QSize smallest = dialog->minimumSizeHint().expandedTo(dialog->minimumSize());
        EXPECT_LE(smallest.width(), room.width());
        EXPECT_LE(smallest.height(), room.height());
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        EXPECT_TRUE(area.contains(dialog->geometry())) << dialog->width() << "x" << dialog->height();
        BoxRecorder recorder;
        dialog->close();
    }
}

TEST_F(DialogKeysTest, TheAboutBoxNamesTheProgram) {
    AboutDialog about;
    EXPECT_EQ(about.windowTitle(), "About QTXFileSplitter");
}

}  // namespace
}  // namespace qtxfs::ui::test
