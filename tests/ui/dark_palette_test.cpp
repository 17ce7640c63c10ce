// Under a dark desktop scheme every page and dialog stays readable.
#include <gtest/gtest.h>
#include <QTabWidget>

#include "tests/ui/contrast_check.h"
#include "tests/ui/ui_fakes.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/app/program_binding.h"
#include "ui/dialogs/about_dialog.h"
#include "ui/pages/split_page.h"
#include "ui/pages/split_page_controls.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui::test {
namespace {

class DarkPaletteWindowsTest : public DarkPaletteTest {
protected:
    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    BoxRecorder boxes;
};

// The main window's pages, the banner's menu button included, under the light and the dark
// desktop palette alike.
class WindowPaletteTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { QApplication::setPalette(GetParam() ? DarkScheme() : QPalette()); }
    void TearDown() override { QApplication::setPalette(QPalette()); }
    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    BoxRecorder boxes;
};

INSTANTIATE_TEST_SUITE_P(LightAndDark, WindowPaletteTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& palette) {
                             return palette.param ? "Dark" : "Light";
                         });

TEST_P(WindowPaletteTest, EveryPageKeepsItsTextReadable) {
    ProgramBinding binding;  // the real Options page
    MainWindow window(split, merge, settings, QStringLiteral("/dev/null"), binding.Hooks());
    window.SetClosingAnimation(false);
    window.show();
    // Room for every page whole, whatever the test screen's size.
    window.resize(window.size().expandedTo(QSize(1100, 720)));
    Find<QLineEdit>(window.Split(), SplitPageControl::InputField)->setText(QStringLiteral("/data/input.dat"));
    auto* tabs = Find<QTabWidget>(&window, MainWindowControl::Tabs);
    const char* names[] = {"split page", "merge page", "options page"};
    for (int index = 0; index < tabs->count(); ++index) {
        tabs->setCurrentIndex(index);
        ExpectReadable(&window, names[index]);
    }
    window.hide();
}

TEST_F(DarkPaletteWindowsTest, AboutAndProgressDialogsKeepTheirTextReadable) {
    AboutDialog about;
    about.show();
    ExpectReadable(&about, "about box");
    ProgressDialog progress(
        nullptr, QStringLiteral("Splitting the input file ..."), [](WorkerLink&) {}, nullptr);
    progress.show();
    ExpectReadable(&progress, "progress dialog");
}

}  // namespace
}  // namespace qtxfs::ui::test
