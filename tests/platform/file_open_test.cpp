// Opening for reading accepts regular files only, and never waits on a FIFO without a writer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>

#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

TEST(FileOpen, ReadingRefusesAnythingButARegularFile) {
    test::TempDir dir;
    test::WriteFile(dir / "regular", "x");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        int error;  // 0: opens
    };
    const Case cases[] = {
        {dir / "regular", 0}, {dir / "fifo", kNotARegularFile}, {"/dev/null", kNotARegularFile},
        {dir.Path(), EISDIR}, {dir / "missing", ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        File file;
        errno = 0;
        EXPECT_EQ(file.Open(c.path, File::Mode::Read), c.error == 0);
        if (c.error != 0) {
            EXPECT_EQ(errno, c.error);
        }
    }
    File file;
    ASSERT_TRUE(file.Open(dir / "regular", File::Mode::Read));
    char byte = 0;
    EXPECT_EQ(file.ReadAt(&byte, 1, 0), 1);  // blocking reads again once the type is known
    EXPECT_NE(ToUtf8(SystemErrorText(kNotARegularFile)).find("not a regular file"), std::string::npos);
}

}  // namespace
}  // namespace qtxfs
