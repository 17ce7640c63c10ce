// GoogleTest with a QApplication on the offscreen platform, so the tests drive real widgets.
// The configuration home is private to the tests, away from the user's real settings.
#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("XDG_CONFIG_HOME", QTXFS_BINARY_DIR "/tests/ui/xdg-config");
    testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
