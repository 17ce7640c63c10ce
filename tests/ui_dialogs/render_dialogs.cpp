// Renders every dialog offscreen into PNG files, to look at them: render_dialogs OUTPUT_DIR [dark]
#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QPalette>
#include <QPixmap>
#include <QTimer>

#include "fakes.h"
#include "tests/ui/dark_scheme.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/dialogs/artwork.h"
#include "ui/dialogs/contents_editor.h"
#include "ui/dialogs/splash.h"
#include "ui/dialogs/statistics_dialog.h"

using namespace qtxfs::ui;

namespace {

// Puts dialogs up over canned values and writes pictures of them as PNG files into the output
// directory. main sets the palette before the first widget exists, then gives each dialog a block
// of its own, where the fakes are declared ahead of the dialog that reads them and so outlive it.
// Save shows, lets events run and grabs; the splash is written without it, as its window is
// reached through the splash object. NoServer only fills the tester's place in the FTP dialog, for
// no connection test is started here.
struct NoServer : FtpConnectionTester {
    FtpTestOutcome Test(const FtpTestRequest&, qtxfs::RunControl&) override { return {}; }
};

// The event pass lets pending layout and paint work finish before the grab. The widget stays shown
// afterwards, so a caller can change it and save it again under another name, as the FTP block
// does. The name comes without a suffix; the added ".png" also picks the format.
void Save(QWidget* widget, const QDir& dir, const QString& name) {
    widget->show();
    QApplication::processEvents();
    widget->grab().save(dir.filePath(name + QStringLiteral(".png")));
}

}  // namespace

int main(int argc, char** argv) {
    // QApplication removes the options it knows, such as -platform offscreen, from argc and argv,
    // so the positions below are read only after it is made.
    QApplication app(argc, argv);
    // The directory must exist already: filePath only joins names and saving creates no folders.
    const QDir dir(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("."));
    // "dark" as the second argument: as under a dark desktop scheme.
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("dark"))
        QApplication::setPalette(qtxfs::ui::test::DarkScheme());

    {
        AboutDialog about;
        Save(&about, dir, QStringLiteral("about_5200"));
    }
    {
        // The values go in by position, so they must follow the order of the struct's fields.
        // 5368709120 is 5 GiB, more than 32 bits can hold.
        RunStatistics s{QStringLiteral("/data/exports/customers-2026.csv"),
                        5368709120ull,
                        5368709120ull,
                        4210,
                        5368709120ull,
                        9377};
        StatisticsDialog statistics(s);
        Save(&statistics, dir, QStringLiteral("statistics_5400"));
    }
    {
        test::FakeDigests digests;
        // The last row has no digest, which shows how the list draws a file without one.
        digests.rows = {
            {QStringLiteral("/data/exports/customers-2026.csv"),
             QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D")},
            {QStringLiteral("customers-2026.csv.000001"), QStringLiteral("84983E441C3BD26EBAAE4AA1F95129E5E54670F1")},
            {QStringLiteral("customers-2026.csv.000002"), QString()}};
        DigestListDialog list(digests);
        Save(&list, dir, QStringLiteral("digest_list_5300"));
    }
    {
        test::FakeOptions options;
        options.values.smtpServer = QStringLiteral("mail.example.org");
        options.values.smtpPort = 587;
        options.values.smtpSecurity = 1;
        options.values.smtpAuthType = QStringLiteral("LOGIN");
        options.values.smtpLogin = QStringLiteral("splitter@example.org");
        options.values.smtpStoredPassword = QStringLiteral("c2VjcmV0");
        options.values.temporaryDirectory = QStringLiteral("/var/tmp/qtxfs");
        OptionsPage page(options);
        Save(&page, dir, QStringLiteral("options_6200"));
        // No security with a login: the password would travel in clear.
        options.values.smtpSecurity = 0;
        options.values.smtpPort = 25;
        // The changed values are shown by a second page, built after the change.
        OptionsPage clear(options);
        Save(&clear, dir, QStringLiteral("options_6200_clear_password"));
    }
    {
        test::FakeMail mail;
        mail.values = {
            QStringLiteral("ops@example.org"), QStringLiteral("a@example.org,b@example.org"),
            QStringLiteral("Sub-file delivery"),
            QStringLiteral("<html>\n<!-- sent by the splitter -->\n<body>\n<p>Sub-file 3 of 12, 4,096 bytes.</p>\n"
                           "</body>\n</html>\n"),
            true};
        MailDialog dialog(mail);
        Save(&dialog, dir, QStringLiteral("mail_6500"));
    }
    {
        struct Access : FtpAccess {
            FtpValues Load() const override {
                return {QStringLiteral("ftp.example.org"), 21,
                        QStringLiteral("uploader"),        QStringLiteral("c2VjcmV0"),
                        QStringLiteral("/incoming"),       qtxfs::FtpProtocol::Sftp};
            }
            QString PlainPassword() override { return QStringLiteral("secret"); }
            QString Store(const FtpValues&, const std::optional<QString>&) override { return {}; }
            void TrustHostKey(const QString&) override {}
        } access;
        NoServer tester;
        FtpDialog dialog(access, tester);
        Save(&dialog, dir, QStringLiteral("ftp_6600"));
        // Plain FTP: the password would travel in clear.
        dialog.findChild<QComboBox*>(QStringLiteral("6615"))->setCurrentIndex(0);
        Save(&dialog, dir, QStringLiteral("ftp_6600_plain"));
    }
    {
        GraphicUserInterface::CSplash splash(SplashPicture(), kSplashKeyColour);
        splash.Show();
        QApplication::processEvents();
        SplashPicture().save(dir.filePath(QStringLiteral("splash_picture.png")));
        // Without a window only the source picture is written.
        if (splash.Window()) splash.Window()->grab().save(dir.filePath(QStringLiteral("splash_window.png")));
    }
    return 0;
}
