#include "platform/system_error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/file.h"

namespace qtxfs {
namespace {

TEST(SystemErrorText, NamesCodeAndMessage) {
    EXPECT_EQ(SystemErrorText(ENOENT), u"ERROR: (2) No such file or directory");
    File file;
    ASSERT_FALSE(file.Open(std::filesystem::path("/nonexistent/dir/file"), File::Mode::Read));
    EXPECT_EQ(SystemErrorText(), u"ERROR: (2) No such file or directory");
    EXPECT_LE(SystemErrorText(99999).size(), 1023u);
}

TEST(FileErrorText, KeepsTheSystemTextAndNamesOperationAndFile) {
    File file;
    ASSERT_FALSE(file.Open(std::filesystem::path("/nonexistent/dir/f\xc3\xa9"), File::Mode::Read));
    EXPECT_EQ(FileErrorText(file.LastError(), u"/nonexistent/dir/f\u00e9"),
              u"ERROR: (2) No such file or directory (open /nonexistent/dir/f\u00e9)");
    EXPECT_EQ(FileErrorText({EACCES, ""}, u"/x"), u"ERROR: (13) Permission denied (/x)");
}

}  // namespace
}  // namespace qtxfs
