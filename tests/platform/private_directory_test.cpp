#include "platform/private_directory.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

namespace qtxfs {
namespace {

namespace fs = std::filesystem;

class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (fs::temp_directory_path() / "qtxfs-private-test-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() { fs::remove_all(path_); }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Nothing in the directory is reused or followed: a name that exists, even as a link, is
// refused, and removing the directory removes a link in it, never what it points to.
TEST(PrivateDirectory, IsOwnerOnlyCreatesOnlyNewFilesAndRemovesLinksNotTheirTargets) {
    ScratchDir scratch;
    const fs::path victim = scratch.Path() / "victim";
    std::ofstream(victim) << "keep";
    fs::create_directory(scratch.Path() / "victim-dir");
    std::ofstream(scratch.Path() / "victim-dir" / "inside") << "keep";
    fs::path made;
    {
        PrivateDirectory dir;
        ASSERT_TRUE(dir.Create(scratch.Path()));
        made = dir.Path();
        EXPECT_EQ(made.parent_path(), scratch.Path());
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
        File file;
        ASSERT_TRUE(dir.CreateFile("work", file));
        ASSERT_TRUE(file.WriteAll("x", 1));
        file.Close();
        fs::create_symlink(victim, made / "link");
        fs::create_directory_symlink(scratch.Path() / "victim-dir", made / "dir-link");
        for (const char* taken : {"work", "link"}) {
            File again;
            EXPECT_FALSE(dir.CreateFile(taken, again)) << taken;
            EXPECT_EQ(again.LastError().code, EEXIST) << taken;
        }
    }
    EXPECT_FALSE(fs::exists(made));
    EXPECT_EQ(Read(victim), "keep");
    EXPECT_EQ(Read(scratch.Path() / "victim-dir" / "inside"), "keep");
}

TEST(PrivateDirectory, AMissingParentIsReportedWithTheSystemsError) {
    PrivateDirectory dir;
    EXPECT_FALSE(dir.Create("/nonexistent/parent"));
    EXPECT_FALSE(dir.Created());
    EXPECT_EQ(dir.LastError().code, ENOENT);
}

}  // namespace
}  // namespace qtxfs
