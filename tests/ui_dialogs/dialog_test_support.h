#pragma once
// A QApplication for the offscreen tests and a recorder that answers message boxes.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLineEdit>
#include <QWidget>
#include <vector>

#include "ui/common/control_id.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/message_box.h"

namespace qtxfs::ui::test {

inline void EnsureApplication() {
    if (QApplication::instance()) return;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they must outlive it; hence static.
    static int argc = 1;
    static char name[] = "qtxfs_ui_dialogs_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

// Records every box and answers Ok (or the given answer).
class BoxRecorder {
public:
    explicit BoxRecorder(BoxAnswer answer = BoxAnswer::Ok) {
        SetBoxHandler([this, answer](QWidget*, const BoxRequest& request) {
            boxes.push_back(request);
            return answer;
        });
    }
    // The handler captures this, so it must go when the recorder does.
    ~BoxRecorder() { SetBoxHandler({}); }
    std::vector<BoxRequest> boxes;
};

class DialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }
    void TearDown() override { SetFileDialogHandler({}); }
};

template <typename T>
T* Control(QWidget* dialog, ControlId id) {
    T* control = dialog->findChild<T*>(id.Name());
    EXPECT_NE(control, nullptr) << "control " << id.Number();
    return control;
}

inline QString FieldText(QWidget* dialog, ControlId id) {
    QLineEdit* field = Control<QLineEdit>(dialog, id);
    return field ? field->text() : QString();
}

}  // namespace qtxfs::ui::test
