/*
 * Runs man, captures its output and shows it in a modal read-only viewer, or shows a box when no
 * text came back. OpenManual hands the whole job to an installed opener instead, so man is not run
 * then.
 */
#include "ui/common/manual_viewer.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProcessEnvironment>
#include <QVBoxLayout>

#include "ui/common/dialog_look.h"
#include "ui/common/message_box.h"

namespace qtxfs::ui {

namespace {

// The wait blocks the calling thread, so this is also the longest the first wait can hold up the
// window.
constexpr int kManualWaitMs = 20000;

ManualOpener& Opener() {
    static ManualOpener opener;
    return opener;
}

// The manual page as plain text (man strips the bold and underline when it writes to a pipe);
// empty when it cannot be had.
QString ManualText() {
    QProcess man;
    // Starting from the current environment keeps settings such as PATH and the locale; only the
    // variables that affect the layout are changed.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    environment.insert(QStringLiteral("MANPAGER"), QStringLiteral("cat"));
    environment.remove(QStringLiteral("MAN_KEEP_FORMATTING"));
    man.setProcessEnvironment(environment);
    man.start(QStringLiteral("man"), {QStringLiteral("qtxfilesplitter")});
    // The wait also fails when man could not be started, so a missing program, a timeout, a crash
    // and an error code all end in an empty text.
    if (!man.waitForFinished(kManualWaitMs) || man.exitStatus() != QProcess::NormalExit || man.exitCode() != 0) {
        man.kill();
        // After a timeout the process is still running; waiting for the kill to take effect lets
        // it end before the QProcess is destroyed.
        man.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(man.readAllStandardOutput());
}

void ShowManual(QWidget* owner) {
    const QString text = ManualText();
    if (text.isEmpty()) {
        ShowBox(owner,
                QStringLiteral("The manual page could not be shown: man qtxfilesplitter found no page.\n"
                               "It comes with the installed program."),
                BoxIcon::Information);
        return;
    }
    QDialog viewer(owner);
    viewer.setWindowTitle(QStringLiteral("QTXFileSplitter Manual"));
    ApplyDialogLook(&viewer);
    auto* layout = new QVBoxLayout(&viewer);
    auto* page = new QPlainTextEdit(text, &viewer);
    page->setReadOnly(true);
    page->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    page->setLineWrapMode(QPlainTextEdit::NoWrap);
    layout->addWidget(page, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &viewer);
    // The Close button has the reject role, so pressing it emits rejected and ends exec().
    QObject::connect(buttons, &QDialogButtonBox::rejected, &viewer, &QDialog::reject);
    layout->addWidget(buttons);
    // Measured after the fixed-width font is set, so one letter stands for every column. 86
    // columns leave six beyond the 80 of the text for margins and the scroll bar.
    const QFontMetrics metrics(page->font());
    viewer.resize(metrics.horizontalAdvance(QLatin1Char('m')) * 86, metrics.lineSpacing() * 36);
    // Comes after resize, since the wanted size may exceed a small screen.
    FitOnScreen(&viewer);
    viewer.exec();
}

}  // namespace

void OpenManual(QWidget* owner) {
    if (Opener())
        Opener()(owner);
    else
        ShowManual(owner);
}

void SetManualOpener(ManualOpener opener) { Opener() = std::move(opener); }

}  // namespace qtxfs::ui
