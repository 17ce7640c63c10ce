// Renders the main window with each of its pages, and the progress dialog, to PNG files.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QIcon>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>

#include "tests/ui/dark_scheme.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/app/outcome_boxes.h"
#include "ui/app/program_binding.h"
#include "ui/common/dialog_look.h"
#include "ui/common/message_box.h"
#include "ui/pages/merge_page.h"
#include "ui/pages/merge_page_controls.h"
#include "ui/pages/options_page_controls.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"
#include "ui/progress/progress_dialog.h"
#include "ui/progress/progress_dialog_controls.h"

using namespace qtxfs::ui;
using namespace qtxfs::ui::test;

namespace {
// grab() paints the widget into a pixmap and needs no visible screen. save() takes the image
// format from the file name's suffix, here png.
void Save(QWidget* widget, const QString& path) {
    widget->grab().save(path);
    qInfo("%s", qPrintable(path));
}
}  // namespace

int main(int argc, char* argv[]) {
    // Must be set before QApplication is created, which picks the platform plugin from it. A value
    // set by the caller is kept, so the program can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // "dark" as the second argument: as under a dark desktop scheme.
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("dark"))
        QApplication::setPalette(qtxfs::ui::test::DarkScheme());
    QDir().mkpath(out);
    // After the application object, because icons need a running QGuiApplication.
    SetProgramIcon(QIcon(QStringLiteral(":/qtxfs/4001.svg")));

    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    // 5 x 1024 x 1024 x 1024 bytes, the same size that the file size field is given below.
    split.inputSize = 5368709120ULL;
    // The real Options page and dialogs; the jobs stay fakes.
    ProgramBinding binding;
    // With the null device as its configuration path the window has no real file to keep anything
    // in. The binding is declared first because its hooks go into the window and it must outlive
    // it.
    MainWindow window(split, merge, settings, QStringLiteral("/dev/null"), binding.Hooks());
    window.show();
    Find<QLineEdit>(window.Split(), SplitPageControl::InputField)
        ->setText(QStringLiteral("/data/archive/measurements-2026.dat"));
    // The texts go straight into the fields, because the paths are only examples and no such files
    // need to exist.
    Find<QLineEdit>(window.Split(), SplitPageControl::OutputDirectoryField)->setText(QStringLiteral("/data/parts"));
    Find<QLineEdit>(window.Split(), SplitPageControl::FileSizeField)
        ->setText(QStringLiteral("5,368,709,120 bytes (5.0000 GB)."));
    Find<QLineEdit>(window.Split(), SplitPageControl::LineCountField)->setText(QStringLiteral("48,213,118"));
    Find<QSpinBox>(window.Split(), SplitPageControl::SizeNumber)->setValue(2048);
    SplitRequest request;
    // Multiplied in 64 bits: 2048 MB are 2,147,483,648 bytes, one more than a signed 32-bit number
    // can hold. The input is 2.5 times that size, so it takes three sub-files, the last one half
    // full.
    request.subFileSize = 2048ULL * 1048576ULL;
    request.mode = SplitPortMode::SplitBySize;
    // The plan is built on the fake job and its rows are added by hand, without a click on the
    // page's own button.
    split.BuildPlan(request);
    auto* list = Find<QTreeWidget>(window.Split(), SplitPageControl::SubFileList);
    for (std::size_t i = 0; i < split.PlanCount(); ++i) {
        // The list is the row's parent and deletes it, so the pointer is not freed here.
        auto* row = new QTreeWidgetItem(list, QStringList{split.EntryName(i)});
        // The second row stays unticked so that the picture shows both states.
        row->setCheckState(0, i == 1 ? Qt::Unchecked : Qt::Checked);
    }
    // A click, as a user would make it, also sets off the page's reaction: the digest file option
    // becomes enabled and ticked.
    Find<QCheckBox>(window.Split(), SplitPageControl::DigestSubFilesCheck)->click();
    // Lets pending layout and paint work finish before the grab; without it the picture could show
    // an earlier state.
    QApplication::processEvents();
    Save(&window, out + QStringLiteral("/main-split.png"));

    Find<QTabWidget>(&window, MainWindowControl::Tabs)->setCurrentIndex(1);
    {
        // Answers the file dialog that the Add Files button would open, so the program does not
        // wait for a user. The one answer holds three files, and the block ends the replacement
        // right after the click.
        FileDialogAnswers dialogs;
        dialogs.answers = {{QStringLiteral("/data/parts/measurements-2026.dat.000001"),
                            QStringLiteral("/data/parts/measurements-2026.dat.000002"),
                            QStringLiteral("/data/parts/measurements-2026.dat.000003")}};
        Find<QPushButton>(window.Merge(), MergePageControl::AddFilesButton)->click();
    }
    Find<QLineEdit>(window.Merge(), MergePageControl::OutputField)
        ->setText(QStringLiteral("/data/measurements-2026.dat"));
    Find<QLineEdit>(window.Merge(), MergePageControl::DigestFileField)
        ->setText(QStringLiteral("/data/parts/measurements-2026.dat.sha1"));
    Find<QCheckBox>(window.Merge(), MergePageControl::VerifyCheck)->setChecked(true);
    QApplication::processEvents();
    Save(&window, out + QStringLiteral("/main-merge.png"));
    Find<QTabWidget>(&window, MainWindowControl::Tabs)->setCurrentIndex(2);
    QApplication::processEvents();
    Save(&window, out + QStringLiteral("/main-options.png"));
    // A login without STARTTLS or TLS: the warning beside the password.
    Find<QComboBox>(&window, OptionsPageControl::SmtpSecurityList)->setCurrentIndex(0);
    Find<QComboBox>(&window, OptionsPageControl::SmtpAuthList)->setCurrentIndex(1);
    QApplication::processEvents();
    Save(&window, out + QStringLiteral("/main-options-clear-password.png"));
    // The login stays chosen and only the connection security changes, so this picture and the one
    // before show the same page with and without the warning.
    Find<QComboBox>(&window, OptionsPageControl::SmtpSecurityList)->setCurrentIndex(1);
    QApplication::processEvents();
    Save(&window, out + QStringLiteral("/main-options-starttls.png"));

    // The worker does nothing and the dialog is shown with show() instead of being run, so the bar
    // and the elapsed time stay at the values set by hand.
    ProgressDialog progress(
        &window, QStringLiteral("Splitting the input file ..."), [](WorkerLink&) {}, nullptr);
    Find<QProgressBar>(&progress, ProgressDialogControl::ProgressBar)->setRange(0, 100);
    Find<QProgressBar>(&progress, ProgressDialogControl::ProgressBar)->setValue(42);
    Find<QLineEdit>(&progress, ProgressDialogControl::ElapsedTimeField)
        ->setText(QStringLiteral(" 0: 1:17 [ 77,412 ms ]"));
    // Goes through the link, as a worker's report would. The bytes are 1.21 and 2.80 GiB in part 3
    // of 6, which the detail line gives as 43 %.
    progress.Link().Detail({1299227607ull, 3006477107ull, 3, 6});
    QApplication::processEvents();
    progress.show();
    QApplication::processEvents();
    Save(&progress, out + QStringLiteral("/progress.png"));

    // A split that delivers: the delivery lines, and the files that did not arrive listed as
    // they come.
    ProgressDialog delivering(
        &window, QStringLiteral("Writing measurements-2026.dat.000004 ..."), [](WorkerLink&) {}, nullptr);
    // Makes the delivery lines part of the dialog before any report has come. The first picture of
    // this dialog shows them in that state.
    delivering.ExpectDelivery();
    Find<QProgressBar>(&delivering, ProgressDialogControl::ProgressBar)->setRange(0, 100);
    Find<QProgressBar>(&delivering, ProgressDialogControl::ProgressBar)->setValue(64);
    Find<QLineEdit>(&delivering, ProgressDialogControl::ElapsedTimeField)
        ->setText(QStringLiteral(" 0: 2:41 [ 161,090 ms ]"));
    // Three whole pieces of 4 MiB and 1000 bytes of the fourth, which fits "part 4 of 6" and comes
    // to 50 %.
    delivering.Link().Detail({4194304ull * 3 + 1000, 4194304ull * 6, 4, 6});
    QApplication::processEvents();
    delivering.show();
    QApplication::processEvents();
    Save(&delivering, out + QStringLiteral("/progress-delivery.png"));
    WorkerLink& link = delivering.Link();
    link.ShowDelivery(u"Sending measurements-2026.dat.000003 by e-mail, try 2 of 4");
    auto result = [](std::uint64_t number, qtxfs::DeliveryChannel channel, qtxfs::DeliveryState state,
                     std::u16string reason, std::u16string target) {
        qtxfs::DeliveryResult r;
        r.number = number;
        // Appends one digit to five zeros, so it is right for the numbers 0 to 9 only: 3 gives the
        // ending .000003.
        r.subFile = u"measurements-2026.dat.00000" + std::u16string(1, static_cast<char16_t>(u'0' + number));
        r.channel = channel;
        r.state = state;
        r.reason = std::move(reason);
        r.target = std::move(target);
        return r;
    };
    using qtxfs::DeliveryChannel;
    using qtxfs::DeliveryState;
    // Covers each state, both channels, a reason of several lines and an empty target. E-mail
    // comes to 1 of 4 delivered and FTP to 2 of 3, which leaves four entries for the failure list.
    // The same results feed the summary box further down.
    const std::vector<qtxfs::DeliveryResult> results = {
        result(1, DeliveryChannel::Email, DeliveryState::Delivered, u"", u"mail.example.org:587"),
        result(1, DeliveryChannel::Ftp, DeliveryState::Delivered, u"", u"ftps://files.example.org/in/"),
        result(2, DeliveryChannel::Email, DeliveryState::Failed, u"552 5.3.4 Message size exceeds fixed limit",
               u"mail.example.org:587"),
        result(2, DeliveryChannel::Ftp, DeliveryState::Delivered, u"", u"ftps://files.example.org/in/"),
        result(3, DeliveryChannel::Ftp, DeliveryState::Failed,
               u"no answer from files.example.org:990 within 45 s while uploading", u"ftps://files.example.org/in/"),
        result(3, DeliveryChannel::Email, DeliveryState::Failed,
               u"Error code = -3\nError message = SMTP server Error Response.\nError info = 552 5.3.4 Message size "
               u"exceeds fixed limit",
               u"mail.example.org:587"),
        result(4, DeliveryChannel::Email, DeliveryState::Skipped,
               u"the e-mail channel stopped: the server refused the login", u""),
    };
    for (const auto& r : results) link.ReportDelivery(r);
    QApplication::processEvents();
    Save(&delivering, out + QStringLiteral("/progress-delivery-failures.png"));
    delivering.hide();

    // The one box at the end of a split whose deliveries did not all arrive.
    const DeliverySummary summary = SummariseDeliveries(results);
    // Queued before ShowBox(), which does not return until its box is closed. The timer fires in
    // the box's own event loop, takes the picture and closes the box; if it were set after the
    // call it would never be reached.
    QTimer::singleShot(0, [&out] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            Save(box, out + QStringLiteral("/delivery-summary.png"));
            // Ends the box's event loop and lets main go on. No user is there to press a button.
            box->close();
        }
    });
    ShowBox(&window, QStringLiteral("DELIVERY INCOMPLETE"),
            QStringLiteral("The file was split. ") + summary.tally +
                QStringLiteral("\n\nThe files that did not arrive are listed below; Send Again What Failed sends "
                               "them without splitting again."),
            BoxIcon::Warning, BoxButtons::SendAgainClose, summary.failures);

    // A hostile server's reply and a file name with escape sequences and markup in them.
    std::vector<qtxfs::DeliveryResult> hostile(1);
    // The name and the reason carry ESC, BEL and the one-character form of the CSI control,
    // besides line breaks, quotes and HTML tags. The picture shows how the summary's text and the
    // box display them.
    hostile[0] = {1,
                  u"report\x1b]0;owned\x07.pdf.000001",
                  qtxfs::DeliveryChannel::Email,
                  qtxfs::DeliveryState::Failed,
                  u"Error code    = -3\nError message = \"SMTP server Error Response.\"\nError info    = \"554 "
                  u"\x1b[2J\x1b]0;owned\x07\u009b31m<b>go away</b><img src=\"http://example.org/x.png\">\"",
                  u""};
    const DeliverySummary hostileSummary = SummariseDeliveries(hostile);
    // A single-shot timer fires once, so each box needs its own, set just before it opens.
    QTimer::singleShot(0, [&out] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            Save(box, out + QStringLiteral("/delivery-summary-escapes.png"));
            box->close();
        }
    });
    ShowBox(&window, QStringLiteral("DELIVERY INCOMPLETE"),
            QStringLiteral("The file was split. ") + hostileSummary.tally, BoxIcon::Warning, BoxButtons::Ok,
            hostileSummary.failures);

    // The merge page's offer when a sub-file is missing and the split's recovery files are there.
    QTimer::singleShot(0, [&out] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            Save(box, out + QStringLiteral("/merge-repair-first.png"));
            box->close();
        }
    });
    // The paths are only text in the message; nothing is read from disk for this picture.
    ShowBox(&window,
            QStringLiteral("The sub-file [/home/user/in/report.pdf.000002] is missing.\n\nThe recovery files "
                           "[/home/user/in/report.pdf.par2] lie beside the sub-files. Repair the sub-files with them "
                           "first, then merge?"),
            BoxIcon::Question, BoxButtons::RepairFirstCancel);
    return 0;
}
