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
void Save(QWidget* widget, const QString& path) {
    widget->grab().save(path);
    qInfo("%s", qPrintable(path));
}
}  // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // "dark" as the second argument: as under a dark desktop scheme.
    if (argc > 2 && QString::fromLocal8Bit(argv[2]) == QStringLiteral("dark"))
        QApplication::setPalette(qtxfs::ui::test::DarkScheme());
    QDir().mkpath(out);
    SetProgramIcon(QIcon(QStringLiteral(":/qtxfs/4001.svg")));

    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    split.inputSize = 5368709120ULL;
    // The real Options page and dialogs; the jobs stay fakes.
    ProgramBinding binding;
    MainWindow window(split, merge, settings, QStringLiteral("/dev/null"), binding.Hooks());
    window.show();
    Find<QLineEdit>(window.Split(), SplitPageControl::InputField)
        ->setText(QStringLiteral("/data/archive/measurements-2026.dat"));
    Find<QLineEdit>(window.Split(), SplitPageControl::OutputDirectoryField)->setText(QStringLiteral("/data/parts"));
    Find<QLineEdit>(window.Split(), SplitPageControl::FileSizeField)
        ->setText(QStringLiteral("5,368,709,120 bytes (5.0000 GB)."));
    Find<QLineEdit>(window.Split(), SplitPageControl::LineCountField)->setText(QStringLiteral("48,213,118"));
    Find<QSpinBox>(window.Split(), SplitPageControl::SizeNumber)->setValue(2048);
    SplitRequest request;
    request.subFileSize = 2048ULL * 1048576ULL;
    request.mode = SplitPortMode::SplitBySize;
    split.BuildPlan(request);
    auto* list = Find<QTreeWidget>(window.Split(), SplitPageControl::SubFileList);
    for (std::size_t i = 0; i < split.PlanCount(); ++i) {
        auto* row = new QTreeWidgetItem(list, QStringList{split.EntryName(i)});
        row->setCheckState(0, i == 1 ? Qt::Unchecked : Qt::Checked);
    }
    Find<QCheckBox>(window.Split(), SplitPageControl::DigestSubFilesCheck)->click();
    QApplication::processEvents();
    Save(&window, out + QStringLiteral("/main-split.png"));

    Find<QTabWidget>(&window, MainWindowControl::Tabs)->setCurrentIndex(1);
    {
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
    Find<QComboBox>(&window, OptionsPageControl::SmtpSecurityList)->setCurrentIndex(1);
    QApplication::processEvents();
    Save(&window, out + QStringLiteral("/main-options-starttls.png"));

    ProgressDialog progress(
        &window, QStringLiteral("Splitting the input file ..."), [](WorkerLink&) {}, nullptr);
    Find<QProgressBar>(&progress, ProgressDialogControl::ProgressBar)->setRange(0, 100);
    Find<QProgressBar>(&progress, ProgressDialogControl::ProgressBar)->setValue(42);
    Find<QLineEdit>(&progress, ProgressDialogControl::ElapsedTimeField)
        ->setText(QStringLiteral(" 0: 1:17 [ 77,412 ms ]"));
    progress.show();
    QApplication::processEvents();
    Save(&progress, out + QStringLiteral("/progress.png"));

    // The one box that lists the deliveries a split could not make, at its end.
    std::vector<qtxfs::DeliveryResult> failures(3);
    failures[0] = {2,
                   u"measurements-2026.dat.000002",
                   qtxfs::DeliveryChannel::Email,
                   qtxfs::DeliveryState::Failed,
                   u"Error code = -3\nError message = SMTP server Error Response.\nError info = 552 5.3.4 Message size "
                   u"exceeds fixed limit",
                   u""};
    failures[1] = {2,
                   u"measurements-2026.dat.000002",
                   qtxfs::DeliveryChannel::Ftp,
                   qtxfs::DeliveryState::Failed,
                   u"The configuration file holds a value of FTP_PROTOCOL that is not one the program takes; correct "
                   u"it and save the configuration. Nothing was sent.",
                   u""};
    failures[2] = {3,
                   u"measurements-2026.dat.000003",
                   qtxfs::DeliveryChannel::Archive,
                   qtxfs::DeliveryState::Failed,
                   u"ERROR: (28) No space left on device (write /tmp/measurements-2026.dat.000003.zip)",
                   u""};
    QTimer::singleShot(0, [&out] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            Save(box, out + QStringLiteral("/delivery-failures.png"));
            box->close();
        }
    });
    ShowBox(&window, QStringLiteral("ERROR"), DeliveryFailuresText(failures), BoxIcon::Error);

    // A hostile server's reply and a file name with escape sequences and markup in them.
    std::vector<qtxfs::DeliveryResult> hostile(1);
    hostile[0] = {1,
                  u"report\x1b]0;owned\x07.pdf.000001",
                  qtxfs::DeliveryChannel::Email,
                  qtxfs::DeliveryState::Failed,
                  u"Error code    = -3\nError message = \"SMTP server Error Response.\"\nError info    = \"554 "
                  u"\x1b[2J\x1b]0;owned\x07\u009b31m<b>go away</b><img src=\"http://example.org/x.png\">\"",
                  u""};
    QTimer::singleShot(0, [&out] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            Save(box, out + QStringLiteral("/delivery-failures-escapes.png"));
            box->close();
        }
    });
    ShowBox(&window, QStringLiteral("ERROR"), DeliveryFailuresText(hostile), BoxIcon::Error);
    return 0;
}
