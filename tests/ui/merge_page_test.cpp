// The merge page driven through its real controls.
#include <gtest/gtest.h>
#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <QUrl>

#include "tests/support/test_support.h"
#include "tests/ui/ui_fakes.h"
#include "ui/pages/merge_page.h"
#include "ui/pages/merge_page_controls.h"
#include "ui/pages/ordered_file_list.h"

namespace qtxfs::ui::test {
namespace {

using enum MergePageControl;

// Clicks, ticks and drops on a real MergePage and compares its list, fields and message boxes with
// what the fake job received. A test sets the answers of the file dialogs and boxes, then clicks;
// a search for a series runs on another thread, so adding also pumps the event loop until the page
// says it is done. The reorder and series suites build on the same fixture and run one test body
// over a table of cases.
class MergePageTest : public ::testing::Test {
protected:
    void Click(MergePageControl id) { Find<QPushButton>(&page, id)->click(); }
    QTreeWidget* List() { return Find<QTreeWidget>(&page, SubFileList); }
    // Column 0 holds the path, so this is the order the user sees; tests compare it with the job's
    // order where both matter.
    QStringList Rows() {
        QStringList rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) rows.append(List()->topLevelItem(i)->text(0));
        return rows;
    }
    // Replaces whatever dialog answers were set with one answer holding all the paths; an empty
    // list stands for a cancelled dialog. Answers for later dialogs must therefore be set after
    // this call.
    void Add(const QStringList& paths) {
        dialogs.answers = {paths};
        Click(AddFilesButton);
        WaitForAdds();
    }
    // A series is looked for off the window's thread; its result comes through the event loop.
    void WaitForAdds() {
        // A limit against hanging, not an expected duration: a normal add leaves the loop as soon
        // as the page is done.
        const QDeadlineTimer hangGuard(60000);
        while (page.IsAddingFiles() && !hangGuard.hasExpired()) {
            QCoreApplication::processEvents();
            // Gives the searching thread time to run instead of spinning on an empty event queue.
            QThread::msleep(1);
        }
        // A failed ASSERT returns from this helper only; the test that called it carries on with
        // its next line.
        ASSERT_FALSE(page.IsAddingFiles());
    }

    FakeMergePort job;
    BoxRecorder boxes;
    FileDialogAnswers dialogs;
    FolderRecorder folders;
    // Declared last so that it is built after the job it refers to and destroyed before it and the
    // recorders.
    MergePage page{nullptr, job};
};

TEST_F(MergePageTest, AddKeepsOrderSkipsDuplicatesAndShowsBothColumns) {
    Add({"/d/a.000001", "/d/a.000002"});
    // Overlaps the first add in a.000002, which must keep its place, while a.000003 goes to the
    // end.
    Add({"/d/a.000002", "/d/a.000003"});
    EXPECT_EQ(Rows(), (QStringList{"/d/a.000001", "/d/a.000002", "/d/a.000003"}));
    EXPECT_EQ(List()->topLevelItem(1)->text(1), "size of /d/a.000002");
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(0));
    EXPECT_EQ(Find<QLabel>(&page, TotalFilesText)->text(), "3");
    Add({});  // cancelled: nothing added, list rebuilt
    EXPECT_EQ(Rows().size(), 3);
}

TEST_F(MergePageTest, FilesDroppedOnTheListAreAddedInDropOrder) {
    qtxfs::test::TempDir dir;
    // Not in alphabetical order, so a list that sorted the dropped files would fail. They really
    // exist, so that the page can tell them from the folder.
    for (const char* name : {"b.part", "a.part", "c.part"}) qtxfs::test::WriteFile(dir / name, "x");
    std::filesystem::create_directory(dir / "folder");
    Add({"/d/first"});
    page.show();
    QMimeData data;
    // A folder and a remote file are not sub-files; the rest keep the order of the drag.
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString((dir / "b.part").string())),
                  QUrl::fromLocalFile(QString::fromStdString((dir / "folder").string())),
                  QUrl(QStringLiteral("https://example.org/x")),
                  QUrl::fromLocalFile(QString::fromStdString((dir / "a.part").string())),
                  QUrl::fromLocalFile(QString::fromStdString((dir / "c.part").string()))});
    const QPoint at(10, 10);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Drag events go to the viewport, as it is the widget that receives them in a scrolling view.
    // The enter event has to be accepted before a drop makes sense.
    QApplication::sendEvent(List()->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(List()->viewport(), &drop);
    const auto path = [&](const char* name) { return QString::fromStdString((dir / name).string()); };
    // The file already listed stays first and the three dropped ones follow as dragged.
    EXPECT_EQ(Rows(), (QStringList{"/d/first", path("b.part"), path("a.part"), path("c.part")}));
}

TEST_F(MergePageTest, RemoveTakesExactlyTheSelectedRows) {
    Add({"/d/1", "/d/2", "/d/3", "/d/4"});
    // Adding may leave rows selected, so the selection is cleared to hold only what the test
    // picks.
    List()->clearSelection();
    List()->topLevelItem(1)->setSelected(true);
    List()->topLevelItem(3)->setSelected(true);
    // Rows 1 and 3 are "/d/2" and "/d/4". Once row 1 is gone the old row 3 is row 2, so a removal
    // that used the old numbers from the top down would miss it.
    Click(RemoveFilesButton);
    EXPECT_EQ(Rows(), (QStringList{"/d/1", "/d/3"}));
}

TEST_F(MergePageTest, TotalIsGrouped) {
    QStringList many;
    // Pads the number to six digits: i = 7 gives "/d/p.000007".
    for (int i = 0; i < 1000; ++i) many.append(QStringLiteral("/d/p.%1").arg(i, 6, 10, QLatin1Char('0')));
    Add(many);
    EXPECT_EQ(Find<QLabel>(&page, TotalFilesText)->text(), "1,000");
    List()->clearSelection();
    List()->topLevelItem(0)->setSelected(true);
    // One row fewer crosses back below a thousand, so the separator must disappear: "1,000"
    // becomes "999".
    Click(RemoveFilesButton);
    EXPECT_EQ(Find<QLabel>(&page, TotalFilesText)->text(), "999");
}

TEST_F(MergePageTest, StartChecks) {
    Add({"/d/1"});
    // One file is too few, so the count is what the first warning is about.
    Click(MergeButton);
    Add({"/d/2"});
    // With two files the count passes and the empty output field stops the merge instead. The
    // exact caption list below also shows that neither add raised a box.
    Click(MergeButton);
    EXPECT_EQ(boxes.Captions(), (QStringList{"Warning", "Warning"}));
    EXPECT_TRUE(boxes.Saw("Warning", "Please select at least 2 files (sub-files) to merge."));
    EXPECT_TRUE(boxes.Saw("Warning", "Please specify your output file."));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(job.runs, 0);
}

TEST_F(MergePageTest, MergeWithDigestsRunsAndOpensTheOutputFolder) {
    Add({"/d/1", "/d/2"});
    // Answers the output dialog; the answer given to Add has been used up.
    dialogs.answers = {{"/out/whole.dat"}};
    Click(BrowseOutputButton);
    EXPECT_EQ(Find<QLineEdit>(&page, OutputField)->text(), "/out/whole.dat");
    for (MergePageControl id : {OpenOutputCheck, DigestOutputCheck, DigestSubFilesCheck})
        Find<QCheckBox>(&page, id)->setChecked(true);
    Click(MergeButton);
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.outputAtRun, "/out/whole.dat");
    EXPECT_TRUE(job.digestOutput);
    EXPECT_TRUE(job.digestSubFiles);
    // This box was not ticked, so its option must reach the job as off.
    EXPECT_FALSE(job.deleteSubFiles);
    EXPECT_TRUE(boxes.Saw("Information", "Files have been merged successfully."));
    // The folder opened is the parent of the output, "/out" for "/out/whole.dat".
    EXPECT_EQ(folders.opened, QStringList{"/out"});
    EXPECT_EQ(job.resets, 1);
}

// Rows 0 to 3 are "/d/0" to "/d/3"; the selected rows move, and stay selected.
struct ReorderCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    QList<int> selected;
    MergePageControl button;  // MoveUpButton, MoveDownButton, or SubFileList for a drop
    // With four rows, 4 means below the last one.
    int dropBefore;           // for a drop: the row the dragged rows go before
    QStringList order;
    QList<int> selectedAfter;
};

// The page comes from MergePageTest and the case from GetParam(). Every case gets a new fixture,
// so no order or selection carries over.
class MergeReorderTest : public MergePageTest, public ::testing::WithParamInterface<ReorderCase> {};

TEST_P(MergeReorderTest, MovesTheSelectedRows) {
    const ReorderCase& c = GetParam();
    Add({"/d/0", "/d/1", "/d/2", "/d/3"});
    List()->clearSelection();
    for (int row : c.selected) List()->topLevelItem(row)->setSelected(true);
    if (c.button == SubFileList) {
        page.show();
        QStringList rows;
        // The drag carries the row numbers as text separated by commas: {0, 3} becomes "0,3".
        for (int row : c.selected) rows.append(QString::number(row));
        QMimeData data;
        data.setData(OrderedFileList::kRowsMimeType, rows.join(',').toUtf8());
        // The drop point is one pixel below the top edge of the target row, in its upper part, so
        // the rows go before it. For 4 the last row's rectangle is moved 40 pixels down, into the
        // empty space under the list.
        const QRect target = c.dropBefore < 4 ? List()->visualItemRect(List()->topLevelItem(c.dropBefore))
                                              : List()->visualItemRect(List()->topLevelItem(3)).translated(0, 40);
        const QPoint at(target.left() + 4, target.top() + 1);
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(List()->viewport(), &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(List()->viewport(), &drop);
    } else {
        Click(c.button);
    }
    EXPECT_EQ(Rows(), c.order);
    // The job has to follow every move as well, since a merge joins the files in the job's order,
    // not in the order of the widget.
    EXPECT_EQ(job.paths, std::vector<QString>(c.order.begin(), c.order.end()));
    QList<int> selectedAfter;
    for (int row = 0; row < List()->topLevelItemCount(); ++row)
        if (List()->topLevelItem(row)->isSelected()) selectedAfter.append(row);
    EXPECT_EQ(selectedAfter, c.selectedAfter);
}

// Up with rows 1 and 3 moves each over its neighbour: 0 1 2 3 becomes 1 0 3 2. Up with rows 0 and
// 2 leaves row 0 where it is, and row 2 goes to 1. Down with 0 and 1 carries both past row 2
// without changing their order. Dropping 0 and 3 before 2 counts that place before the dragged
// rows are taken out: 1 2 remain, and 0 3 go in between them.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeReorderTest,
    ::testing::Values(
        ReorderCase{"UpTwoApart", {1, 3}, MoveUpButton, 0, {"/d/1", "/d/0", "/d/3", "/d/2"}, {0, 2}},
        ReorderCase{"UpAtTheTopStays", {0, 2}, MoveUpButton, 0, {"/d/0", "/d/2", "/d/1", "/d/3"}, {0, 1}},
        ReorderCase{"DownABlock", {0, 1}, MoveDownButton, 0, {"/d/2", "/d/0", "/d/1", "/d/3"}, {1, 2}},
        ReorderCase{"DownAtTheBottomStays", {3}, MoveDownButton, 0, {"/d/0", "/d/1", "/d/2", "/d/3"}, {3}},
        ReorderCase{"DragToTheTop", {2, 3}, SubFileList, 0, {"/d/2", "/d/3", "/d/0", "/d/1"}, {0, 1}},
        ReorderCase{"DragBelowTheLast", {0}, SubFileList, 4, {"/d/1", "/d/2", "/d/3", "/d/0"}, {3}},
        ReorderCase{"DragIntoTheMiddle", {0, 3}, SubFileList, 2, {"/d/1", "/d/0", "/d/3", "/d/2"}, {1, 2}}),
    [](const auto& test) { return std::string(test.param.name); });

// One numbered sub-file brings its whole series when the user wants it; a series with gaps is
// reported and nothing of it is added.
struct SeriesCase {
    const char* name;
    std::vector<int> onDisk;  // numbers of the sub-files data.bin.NNNNNN
    int chosen;
    BoxAnswer answer;
    // Numbers expected in the list afterwards, in this order.
    std::vector<int> listed;
    QString box;  // caption of the one box shown
};

class MergeSeriesTest : public MergePageTest, public ::testing::WithParamInterface<SeriesCase> {
protected:
    // Builds the path as the split names it: 4 gives "data.bin.000004" in the test's own
    // directory.
    QString Part(int number) {
        return QString::fromStdString((tmp / "data.bin.").string()) +
               QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
    }
    qtxfs::test::TempDir tmp;
};

TEST_P(MergeSeriesTest, AddingOneMemberOffersTheSeries) {
    const SeriesCase& c = GetParam();
    for (int number : c.onDisk) qtxfs::test::WriteFile(Part(number).toStdString(), "x");
    // Set for the gap case too, where Yes must not lead to anything being added.
    boxes.answers = {c.answer};
    Add({Part(c.chosen)});
    QStringList listed;
    for (int number : c.listed) listed.append(Part(number));
    EXPECT_EQ(Rows(), listed);
    // Exactly one box, checked before boxes[0] is read.
    ASSERT_EQ(boxes.Captions(), QStringList{c.box});
    if (c.box == "Question") {
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Found %1 sub-files").arg(c.onDisk.size())))
            << boxes.boxes[0].text.toStdString();
    } else {
        // The missing numbers are written out for 1, 3, 5 on disk, so another case with gaps would
        // need its own text here.
        EXPECT_TRUE(boxes.boxes[0].text.contains("000002, 000004")) << boxes.boxes[0].text.toStdString();
    }
}

// The first case creates the files as 3, 1, 2 and chooses 2, so the listed order can come neither
// from creation nor from the choice.
INSTANTIATE_TEST_SUITE_P(
    Cases, MergeSeriesTest,
    ::testing::Values(SeriesCase{"YesAddsAllInNumberOrder", {3, 1, 2}, 2, BoxAnswer::Yes, {1, 2, 3}, "Question"},
                      SeriesCase{"NoAddsTheOneChosen", {1, 2, 3}, 2, BoxAnswer::No, {2}, "Question"},
                      SeriesCase{"GapsAddNothing", {1, 3, 5}, 3, BoxAnswer::Yes, {}, "Warning"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(MergePageTest, ALoneSubFileOrANameWithoutNumberIsAddedWithoutAsking) {
    qtxfs::test::TempDir tmp;
    qtxfs::test::WriteFile(tmp / "lone.000001", "x");
    qtxfs::test::WriteFile(tmp / "notes.txt", "x");
    // It has a number but no other member on disk, so there is no series to ask about; the next
    // file has no number at all.
    Add({QString::fromStdString((tmp / "lone.000001").string())});
    Add({QString::fromStdString((tmp / "notes.txt").string())});
    EXPECT_EQ(Rows().size(), 2);
    EXPECT_TRUE(boxes.boxes.empty());
}

// A file added while the series of another is still being looked for waits its turn: both
// arrive, in the order they were added. No merge starts meanwhile.
TEST_F(MergePageTest, AnAddWhileASeriesIsSoughtIsKept) {
    qtxfs::test::TempDir tmp;
    QStringList series;
    for (const char* name : {"data.bin.000001", "data.bin.000002"}) {
        qtxfs::test::WriteFile(tmp / name, "x");
        series.append(QString::fromStdString((tmp / name).string()));
    }
    boxes.answers = {BoxAnswer::Yes, BoxAnswer::Yes};
    // One answer for each of the three clicks, in turn: a member of the series, an unrelated file,
    // the other member of the series.
    dialogs.answers = {{series.front()}, {"/d/other.bin"}, {series.back()}};
    Click(AddFilesButton);
    // Cannot race with the search: its result arrives through the event loop, which has not run
    // since the click.
    EXPECT_TRUE(page.IsAddingFiles());
    EXPECT_FALSE(Find<QPushButton>(&page, MergeButton)->isEnabled());
    // These two clicks come while the first search is still open and must wait behind it.
    Click(AddFilesButton);
    Click(AddFilesButton);
    WaitForAdds();
    EXPECT_TRUE(Find<QPushButton>(&page, MergeButton)->isEnabled());
    EXPECT_EQ(Rows(), series + QStringList{"/d/other.bin"});  // the series again adds nothing new
    // The third add asks again, although all its files are already listed, so two answers were
    // needed.
    EXPECT_EQ(boxes.Captions(), (QStringList{"Question", "Question"}));
}

// With the split's digest file beside, its list is the series (a leftover part of another split
// is not offered) and the merge verifies against it; sizes no split writes are refused.
TEST_F(MergePageTest, TheDigestFileBesideNamesTheSeries) {
    qtxfs::test::TempDir tmp;
    const auto path = [&](const char* name) { return QString::fromStdString((tmp / name).string()); };
    for (const char* name : {"data.bin.000001", "data.bin.000002", "data.bin.000003"})
        qtxfs::test::WriteFile(tmp / name, "xx");
    // Three bytes after three parts of two. The last part of a split may be smaller than the
    // others but not larger, so the series is refused.
    qtxfs::test::WriteFile(tmp / "data.bin.000004", "xxx");  // left by an earlier split
    boxes.answers = {BoxAnswer::Yes};
    Add({path("data.bin.000002")});
    EXPECT_TRUE(Rows().isEmpty());
    ASSERT_EQ(boxes.Captions(), QStringList{"Warning"});
    EXPECT_TRUE(boxes.boxes[0].text.contains(path("data.bin.000004") + "] has 3 bytes"))
        << boxes.boxes[0].text.toStdString();

    std::string digests;
    // The first line names the whole file, the others its parts, and part 4 is not among them. The
    // digests are the same on every line, as only the names matter here.
    for (const char* name : {"../data.bin", "data.bin.000001", "data.bin.000002", "data.bin.000003"})
        digests += std::string("da39a3ee5e6b4b0d3255bfef95601890afd80709  ") + name + "\n";
    qtxfs::test::WriteFile(tmp / "data.bin.sha1", digests);
    // Forgets the warning, so the assertion below sees only what the second add raised.
    boxes.boxes.clear();
    Add({path("data.bin.000002")});
    // Part 4 is still on disk, but it is not in the digest file, so neither its presence nor its
    // size counts any more.
    EXPECT_EQ(Rows(), (QStringList{path("data.bin.000001"), path("data.bin.000002"), path("data.bin.000003")}));
    ASSERT_EQ(boxes.Captions(), QStringList{"Question"});
    EXPECT_TRUE(boxes.boxes[0].text.contains("as [data.bin.sha1] lists them")) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(Find<QCheckBox>(&page, VerifyCheck)->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&page, DigestFileField)->text(), path("data.bin.sha1"));
}

// NAME.sha1 beside the first part is picked on its own; the merge then verifies against it.
TEST_F(MergePageTest, VerifyOption) {
    qtxfs::test::TempDir tmp;
    const QString digestFile = QString::fromStdString((tmp / "data.bin.sha1").string());
    // Left empty on purpose: that the file exists is enough for it to be picked.
    qtxfs::test::WriteFile(tmp / "data.bin.sha1", "");
    auto* verify = Find<QCheckBox>(&page, VerifyCheck);
    auto* field = Find<QLineEdit>(&page, DigestFileField);
    EXPECT_FALSE(verify->isChecked());

    // The parts lie in different folders and the digest file only beside the first. Two files
    // chosen together are not treated as one member of a series, so no question comes.
    Add({QString::fromStdString((tmp / "data.bin.000001").string()), "/elsewhere/data.bin.000002"});
    EXPECT_TRUE(verify->isChecked());
    EXPECT_EQ(field->text(), digestFile);
    dialogs.answers = {{"/out/whole"}};
    Click(BrowseOutputButton);
    Click(MergeButton);
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.verifyDigestFile, digestFile);

    // click() rather than setChecked(), so that the page reacts as it does to a user.
    verify->click();  // off: the next run does not verify
    Click(MergeButton);
    EXPECT_EQ(job.runs, 2);
    // An empty path is how the job is told not to verify, so the earlier file must not linger.
    EXPECT_EQ(job.verifyDigestFile, QString());

    job.unreadableDigestFile = digestFile;
    verify->click();              // a file is already chosen: no dialog
    EXPECT_EQ(dialogs.asked, 2);  // the add and the output file only
    Click(MergeButton);
    // The count stays at 2: the digest file is read before the merge, and a failure there stops it
    // from starting.
    EXPECT_EQ(job.runs, 2);
    EXPECT_TRUE(boxes.Saw("Error", "Failed to read the digest file.\n\ncannot read " + digestFile));
}

TEST_F(MergePageTest, TickingVerifyWithoutAFileAsksForOne) {
    auto* verify = Find<QCheckBox>(&page, VerifyCheck);
    // The first dialog is cancelled, the second gives a file.
    dialogs.answers = {{}, {"/d/list.sha1"}};
    verify->click();
    // Without a file there is nothing to verify against, so the tick is taken back.
    EXPECT_FALSE(verify->isChecked());
    verify->click();
    EXPECT_TRUE(verify->isChecked());
    EXPECT_EQ(Find<QLineEdit>(&page, DigestFileField)->text(), "/d/list.sha1");
}

// Paths reach the job whole, however long they are and however they were given: a cut one names
// another file.
TEST_F(MergePageTest, LongPathsReachTheJobWhole) {
    // The folder alone has 3 + 300 + 1 = 304 characters, so a part's path has 312, more than a
    // fixed buffer of 260 could hold.
    const QString folder = QStringLiteral("/d/") + QString(300, QChar('a')) + QStringLiteral("/");
    const QString part1 = folder + QStringLiteral("p.000001"), part2 = folder + QStringLiteral("p.000002");
    // 508 characters, but 200 of them take two bytes each in UTF-8, so a limit counted in bytes
    // would show up as well.
    const QString browsed = folder + QString(200, QChar(0x0416)) + QStringLiteral(".dat");
    const QString typed = folder + QString(300, QChar('t'));
    Add({part1, part2});
    EXPECT_EQ(Rows(), (QStringList{part1, part2}));
    dialogs.answers = {{browsed}};
    Click(BrowseOutputButton);
    EXPECT_EQ(Find<QLineEdit>(&page, OutputField)->text(), browsed);
    EXPECT_EQ(job.output, browsed);
    Click(MergeButton);
    EXPECT_EQ(job.outputAtRun, browsed);
    // Typed over the browsed path, so the job must take the field's new text at the merge and not
    // keep the path it got from the dialog.
    Find<QLineEdit>(&page, OutputField)->setText(typed);
    EXPECT_EQ(Find<QLineEdit>(&page, OutputField)->text(), typed);
    Click(MergeButton);
    EXPECT_EQ(job.outputAtRun, typed);
}

TEST_F(MergePageTest, CancellingTheOutputDialogKeepsTheFieldButEmptiesTheJobPath) {
    dialogs.answers = {{"/out/whole.dat"}, {}};
    Click(BrowseOutputButton);
    // Takes the empty answer, a cancelled dialog. The field goes on showing the earlier path while
    // the job's own path is cleared, so the two differ from here on.
    Click(BrowseOutputButton);
    EXPECT_EQ(Find<QLineEdit>(&page, OutputField)->text(), "/out/whole.dat");
    EXPECT_EQ(job.output, QString());
}

}  // namespace
}  // namespace qtxfs::ui::test
