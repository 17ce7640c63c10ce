#include "platform/name_lock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qtxfs {
namespace {

namespace fs = std::filesystem;

class LockDir : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qtxfs-lock-test-XXXXXX").string();
        dir_ = ::mkdtemp(pattern.data());
    }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

// flock is per open file: a second lock from this process would be refused as from another,
// but a child makes the case the lock exists for.
NameLock::Result ResultInChild(const fs::path& dir, const fs::path& name) {
    const pid_t child = ::fork();
    if (child == 0) {
        NameLock lock;
        ::_exit(static_cast<int>(lock.TryAcquire(dir, name)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<NameLock::Result>(WEXITSTATUS(status));
}

TEST_F(LockDir, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    NameLock first;
    ASSERT_EQ(first.TryAcquire(dir_, "big.iso"), NameLock::Result::Acquired);
    EXPECT_TRUE(fs::exists(dir_ / ".big.iso.lock"));
    EXPECT_EQ(ResultInChild(dir_, "big.iso"), NameLock::Result::Busy);
    EXPECT_EQ(ResultInChild(dir_, "other.iso"), NameLock::Result::Acquired);
    first.Release();
    EXPECT_FALSE(fs::exists(dir_ / ".big.iso.lock"));
    EXPECT_EQ(ResultInChild(dir_, "big.iso"), NameLock::Result::Acquired);
}

TEST_F(LockDir, LeftOverLockFileIsTakenOverAndLongNamesFit) {
    {
        std::FILE* f = std::fopen((dir_ / ".big.iso.lock").c_str(), "w");
        std::fclose(f);
    }
    NameLock lock;
    EXPECT_EQ(lock.TryAcquire(dir_, "big.iso"), NameLock::Result::Acquired);
    const std::string longName(250, 'n');
    NameLock longLock;
    ASSERT_EQ(longLock.TryAcquire(dir_, longName), NameLock::Result::Acquired);
    EXPECT_LE(longLock.LockPath().filename().string().size(), 255u);
}

TEST_F(LockDir, MissingFolderFailsWithTheReason) {
    NameLock lock;
    EXPECT_EQ(lock.TryAcquire(dir_ / "absent", "x"), NameLock::Result::Failed);
    EXPECT_EQ(lock.Error().code, ENOENT);
}

}  // namespace
}  // namespace qtxfs
