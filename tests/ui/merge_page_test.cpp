// The merge page driven through its real controls.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "tests/ui/ui_fakes.h"
#include "ui/pages/merge_page.h"
#include "ui/pages/merge_page_controls.h"

namespace qtxfs::ui::test {
namespace {

using enum MergePageControl;

class MergePageTest : public ::testing::Test {
protected:
    void Click(MergePageControl id) { Find<QPushButton>(&page, id)->click(); }
    QTreeWidget* List() { return Find<QTreeWidget>(&page, SubFileList); }
    QStringList Rows() {
        QStringList rows;
        for (int i = 0; i < List()->topLevelItemCount(); ++i) rows.append(List()->topLevelItem(i)->text(0));
        return rows;
    }
    void Add(const QStringList& paths) {
        dialogs.answers = {paths};
        Click(AddFilesButton);
    }

    FakeMergePort job;
    BoxRecorder boxes;
    FileDialogAnswers dialogs;
    FolderRecorder folders;
    MergePage page{nullptr, job};
};

TEST_F(MergePageTest, AddKeepsOrderSkipsDuplicatesAndShowsBothColumns) {
    Add({"/d/a.000001", "/d/a.000002"});
    Add({"/d/a.000002", "/d/a.000003"});
    EXPECT_EQ(Rows(), (QStringList{"/d/a.000001", "/d/a.000002", "/d/a.000003"}));
    EXPECT_EQ(List()->topLevelItem(1)->text(1), "size of /d/a.000002");
    EXPECT_EQ(List()->currentItem(), List()->topLevelItem(0));
    EXPECT_EQ(Find<QLabel>(&page, TotalFilesText)->text(), "3");
    Add({});  // cancelled: nothing added, list rebuilt
    EXPECT_EQ(Rows().size(), 3);
}

TEST_F(MergePageTest, RemoveTakesExactlyTheSelectedRows) {
    Add({"/d/1", "/d/2", "/d/3", "/d/4"});
    List()->clearSelection();
    List()->topLevelItem(1)->setSelected(true);
    List()->topLevelItem(3)->setSelected(true);
    Click(RemoveFilesButton);
    EXPECT_EQ(Rows(), (QStringList{"/d/1", "/d/3"}));
}

TEST_F(MergePageTest, TotalIsGrouped) {
    QStringList many;
    for (int i = 0; i < 1000; ++i) many.append(QStringLiteral("/d/p.%1").arg(i, 6, 10, QLatin1Char('0')));
    Add(many);
    EXPECT_EQ(Find<QLabel>(&page, TotalFilesText)->text(), "1,000");
    List()->clearSelection();
    List()->topLevelItem(0)->setSelected(true);
    Click(RemoveFilesButton);
    EXPECT_EQ(Find<QLabel>(&page, TotalFilesText)->text(), "999");
}

TEST_F(MergePageTest, StartChecks) {
    Add({"/d/1"});
    Click(MergeButton);
    Add({"/d/2"});
    Click(MergeButton);
    EXPECT_EQ(boxes.Captions(), (QStringList{"MISSING MERGE FILES", "MISSING OUTPUT FILE"}));
    EXPECT_TRUE(boxes.Saw("MISSING MERGE FILES", "Please select at least 2 files (sub-files) to merge."));
    EXPECT_TRUE(boxes.Saw("MISSING OUTPUT FILE", "Please specify your output file."));
    EXPECT_EQ(boxes.boxes[0].icon, BoxIcon::Warning);
    EXPECT_EQ(job.runs, 0);
}

TEST_F(MergePageTest, MergeWithDigestsRunsAndOpensTheOutputFolder) {
    Add({"/d/1", "/d/2"});
    dialogs.answers = {{"/out/whole.dat"}};
    Click(BrowseOutputButton);
    EXPECT_EQ(Find<QLineEdit>(&page, OutputField)->text(), "/out/whole.dat");
    for (MergePageControl id : {OpenOutputCheck, HashOutputCheck, HashSubFilesCheck})
        Find<QCheckBox>(&page, id)->setChecked(true);
    Click(MergeButton);
    EXPECT_EQ(job.runs, 1);
    EXPECT_EQ(job.outputAtRun, "/out/whole.dat");
    EXPECT_TRUE(job.hashOutput);
    EXPECT_TRUE(job.hashSubFiles);
    EXPECT_FALSE(job.deleteSubFiles);
    EXPECT_TRUE(boxes.Saw("INFO", "Files have been merged successfully."));
    EXPECT_EQ(folders.opened, QStringList{"/out"});
    EXPECT_EQ(job.resets, 1);
}

TEST_F(MergePageTest, CancellingTheOutputDialogKeepsTheFieldButEmptiesTheJobPath) {
    dialogs.answers = {{"/out/whole.dat"}, {}};
    Click(BrowseOutputButton);
    Click(BrowseOutputButton);
    EXPECT_EQ(Find<QLineEdit>(&page, OutputField)->text(), "/out/whole.dat");
    EXPECT_EQ(job.output, QString());
}

}  // namespace
}  // namespace qtxfs::ui::test
