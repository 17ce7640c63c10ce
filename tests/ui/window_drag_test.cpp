// Dragging the main window, the progress dialog and the dialogs by their own surface.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <functional>
#include <memory>
#include <ostream>

#include "tests/ui/ui_fakes.h"
#include "ui/app/main_window.h"
#include "ui/app/main_window_controls.h"
#include "ui/common/draggable_dialog.h"
#include "ui/common/layout_controls.h"
#include "ui/progress/progress_dialog.h"
#include "ui/progress/progress_dialog_controls.h"

// Positions in failure messages, found by argument-dependent lookup.
static void PrintTo(const QPoint& point, std::ostream* out) { *out << "(" << point.x() << ", " << point.y() << ")"; }

namespace qtxfs::ui::test {
namespace {

// The sample dialog has no control numbers of its own, so the test supplies two for the label and
// the button.
enum class SampleDialogControl : int { Label = 100, Button = 101 };

// A window under test with a label, which passes presses on, and a button, which takes them.
struct Window {
    // Owns the whole widget tree; the two pointers below refer to children inside it and are valid
    // only as long as it lives.
    std::unique_ptr<QWidget> widget;
    QWidget* label = nullptr;
    QWidget* button = nullptr;
};

void Send(QWidget* target, QEvent::Type type, QPoint local, QPoint global, Qt::MouseButtons buttons) {
    // Qt reports no causing button for a move; the held button appears only in `buttons`, which is
    // in turn empty on the release.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(local), QPointF(global), button, buttons, Qt::NoModifier);
    // Delivery is synchronous, so the event can live on the stack and the position can be checked
    // straight afterwards. Going through QApplication also lets a press that the target ignores
    // travel up to its parent, which is how a press on a label can reach the window.
    QApplication::sendEvent(target, &event);
}

// Presses at a point of `target`, moves the mouse by `by`, releases; as the toolkit delivers them,
// every event goes to the widget under the press.
void Drag(QWidget* target, QPoint at, QPoint by) {
    // Mapped once, before the press: the window may move during the drag, and mapping again would
    // add that shift to the mouse position.
    const QPoint global = target->mapToGlobal(at);
    Send(target, QEvent::MouseButtonPress, at, global, Qt::LeftButton);
    Send(target, QEvent::MouseMove, at + by, global + by, Qt::LeftButton);
    Send(target, QEvent::MouseButtonRelease, at + by, global + by, Qt::NoButton);
}

struct DragCase {
    // Also ends up in the test's name, so it must be unique in the suite and use only letters,
    // digits and underscores.
    const char* name;
    std::function<Window(FakeSplitPort&, FakeMergePort&, FakeSettings&)> open;
    // Whether a drag that starts on the label moves the window; true for the main window and the
    // progress dialog, false for the plain draggable dialog.
    bool labelDrags;
};

// The parameter in failure messages.
void PrintTo(const DragCase& c, std::ostream* out) { *out << c.name; }

class WindowDragTest : public ::testing::TestWithParam<DragCase> {
protected:
    // These outlive the window, which is a local of the test body, so the references handed to it
    // stay valid throughout.
    FakeSplitPort split;
    FakeMergePort merge;
    FakeSettings settings;
    BoxRecorder boxes;
};

// The three drags run on one window and build on each other's end position, so changing their
// order or distance changes the expected points.
TEST_P(WindowDragTest, TheSurfaceMovesTheWindowAndControlsKeepTheirPresses) {
    Window window = GetParam().open(split, merge, settings);
    QWidget* widget = window.widget.get();
    widget->show();
    // A known starting point, from which all the expected positions below are worked out.
    widget->move(100, 100);
    const QPoint by(30, 20);

    const QPoint background(2, widget->height() - 3);
    // Stops the test if a child covers the point, since the drag would then say nothing about the
    // bare background.
    ASSERT_EQ(widget->childAt(background), nullptr);
    Drag(widget, background, by);
    // 100 + 30 and 100 + 20: the window follows the mouse by the full distance.
    EXPECT_EQ(widget->pos(), QPoint(130, 120)) << "a press on the bare background";

    Drag(window.button, QPoint(3, 3), by);
    // Unchanged from the step before, because the button keeps the press to itself.
    EXPECT_EQ(widget->pos(), QPoint(130, 120)) << "a press the button takes";

    Drag(window.label, QPoint(3, 3), by);
    // A label that drags adds the same distance again, 130 + 30 and 120 + 20; otherwise the window
    // stays where the first drag left it.
    EXPECT_EQ(widget->pos(), GetParam().labelDrags ? QPoint(160, 140) : QPoint(130, 120)) << "a press on a label";
}

INSTANTIATE_TEST_SUITE_P(
    Windows, WindowDragTest,
    ::testing::Values(DragCase{"MainWindow",
                               [](FakeSplitPort& split, FakeMergePort& merge, FakeSettings& settings) {
                                   auto window = std::make_unique<MainWindow>(split, merge, settings,
                                                                              QStringLiteral("/cfg/x.cfg"));
                                   QWidget* label = Find(window.get(), MainWindowControl::Banner);
                                   QWidget* button = Find(window.get(), MainWindowControl::SaveConfigurationButton);
                                   // The children are looked up before the move, as `window` is
                                   // null afterwards; moving the pointer does not move the widget,
                                   // so both addresses stay good.
                                   return Window{std::move(window), label, button};
                               },
                               true},
                      DragCase{"ProgressDialog",
                               [](FakeSplitPort&, FakeMergePort&, FakeSettings&) {
                                   auto dialog =
                                       std::make_unique<ProgressDialog>(nullptr, QStringLiteral("x"), nullptr, nullptr);
                                   QWidget* label = Find(dialog.get(), ProgressDialogControl::ProgressHeading);
                                   QWidget* button = Find(dialog.get(), ProgressDialogControl::TerminateButton);
                                   return Window{std::move(dialog), label, button};
                               },
                               true},
                      DragCase{"DraggableDialog",
                               [](FakeSplitPort&, FakeMergePort&, FakeSettings&) {
                                   auto dialog = std::make_unique<DraggableDialog>();
                                   // Passing the dialog as parent installs the layout on it and
                                   // gives the dialog ownership.
                                   auto* layout = new QVBoxLayout(dialog.get());
                                   // The margin keeps the spot near the lower left corner, 2
                                   // pixels in and 3 up, free of children, as the background drag
                                   // needs.
                                   layout->setContentsMargins(12, 12, 12, 12);
                                   layout->setSpacing(24);
                                   QLabel* label =
                                       MakeLabel(dialog.get(), SampleDialogControl::Label, QStringLiteral("Label:"));
                                   QPushButton* button =
                                       MakeButton(dialog.get(), SampleDialogControl::Button, QStringLiteral("&Close"));
                                   layout->addWidget(label);
                                   layout->addWidget(button);
                                   dialog->resize(200, 120);
                                   return Window{std::move(dialog), label, button};
                               },
                               false}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace qtxfs::ui::test
