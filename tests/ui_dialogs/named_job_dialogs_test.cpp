// The digest list and the statistics show the job their caller names, whichever ran last.
#include <QApplication>
#include <QTimer>
#include <QTreeWidget>

#include "config/settings.h"
#include "engine/merge/merge_job.h"
#include "engine/split/split_job.h"
#include "job_dialog_fixture.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/program_dialogs.h"
#include "ui/dialogs/statistics_dialog_controls.h"

namespace qtxfs::ui::test {
namespace {

using NamedJobDialogTest = JobDialogTest;

// Runs show(), reads the first field of the modal dialog it opens, then closes that dialog.
template <typename Show>
QString FirstFieldOfModal(Show show, const std::function<QString(QWidget*)>& read) {
    QString seen;
    // Queued before show(), because a modal dialog blocks there; its own event loop then fires the
    // timer.
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // With no modal dialog, seen stays empty, which fails the caller's comparison with a path.
        if (!modal) return;
        seen = read(modal);
        modal->close();
    });
    show();
    return seen;
}

// Neither job is run: the paths set here are enough to fill the first field. The two paths differ,
// so showing the wrong job gives the wrong name.
TEST_F(NamedJobDialogTest, EachDialogShowsTheJobItsCallerNames) {
    Settings settings;
    SplitJob split;
    split.SetInputFile(U(dir / "input.bin"));
    MergeJob merge;
    merge.SetOutputPath(U(dir / "joined.bin"));
    ProgramDialogs dialogs(settings, split, merge);

    const auto headRow = [](QWidget* dialog) {
        // The lookup goes by object name, since the dialog is opened inside ProgramDialogs and
        // reaches the test only as a QWidget. A missing or empty list gives an empty string.
        auto* list = dialog->findChild<QTreeWidget*>(ControlId(DigestListDialogControl::List).Name());
        return list && list->topLevelItemCount() > 0 ? list->topLevelItem(0)->text(0) : QString();
    };
    const auto fileField = [](QWidget* dialog) { return FieldText(dialog, StatisticsDialogControl::FileField); };

    struct Case {
        JobKind job;
        QString expected;
    };
    // Both kinds go through the same ProgramDialogs object: Split must show input.bin, then Merge
    // joined.bin.
    for (const Case& c : {Case{JobKind::Split, Q(dir / "input.bin")}, Case{JobKind::Merge, Q(dir / "joined.bin")}}) {
        EXPECT_EQ(FirstFieldOfModal([&] { dialogs.ShowDigests(c.job, nullptr); }, headRow), c.expected);
        EXPECT_EQ(FirstFieldOfModal([&] { dialogs.ShowStatistics(c.job, nullptr); }, fileField), c.expected);
    }
}

}  // namespace
}  // namespace qtxfs::ui::test
