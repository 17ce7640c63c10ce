#include "platform/system_error.h"

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

TEST(SystemErrorText, NamesCodeAndMessage) {
    EXPECT_EQ(SystemErrorText(ENOENT), u"ERROR: (2) No such file or directory");
    File file;
    ASSERT_FALSE(file.Open(std::filesystem::path("/nonexistent/dir/file"), File::Mode::Read));
    EXPECT_EQ(SystemErrorText(), u"ERROR: (2) No such file or directory");
    EXPECT_EQ(ToUtf8(SystemErrorText(99999)).rfind("ERROR: (99999) ", 0), 0u);
}

TEST(FileErrorText, KeepsTheSystemTextAndNamesOperationAndFile) {
    File file;
    ASSERT_FALSE(file.Open(std::filesystem::path("/nonexistent/dir/f\xc3\xa9"), File::Mode::Read));
    EXPECT_EQ(FileErrorText(file.LastError(), u"/nonexistent/dir/f\u00e9"),
              u"ERROR: (2) No such file or directory (open /nonexistent/dir/f\u00e9)");
    EXPECT_EQ(FileErrorText({EACCES, ""}, u"/x"), u"ERROR: (13) Permission denied (/x)");
    // A path past the old 1,023-character message keeps its end, where the file's name is.
    const std::u16string deep = u"/" + std::u16string(1500, u'd') + u"/name.bin";
    EXPECT_EQ(FileErrorText({ENOENT, "open"}, deep), u"ERROR: (2) No such file or directory (open " + deep + u")");
}

}  // namespace
}  // namespace qtxfs
