// qtxfs config against real files.
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

class ConfigCommand : public ::testing::Test {
protected:
    // Runs qtxfs with a private XDG_CONFIG_HOME, so the default path lands in the temp dir.
    CommandResult Qtxfs(const std::string& args, const std::string& input = {}) {
        std::string line = "XDG_CONFIG_HOME=" + ShellQuote(dir.Path()) + " " + QtxfsProgram() + " " + args;
        if (!input.empty()) line = "printf '%s' " + ShellQuote(input) + " | " + line;
        return RunCommand(line);
    }
    std::filesystem::path DefaultPath() const { return dir / "qtxfilesplitter" / "qtxfilesplitter.cfg"; }
    TempDir dir;
};

TEST_F(ConfigCommand, PathFollowsXdgOrTheConfigOption) {
    EXPECT_EQ(Qtxfs("config path").out, DefaultPath().string() + "\n");
    EXPECT_EQ(Qtxfs("--config /some/where.cfg config path").out, "/some/where.cfg\n");
    const auto noXdg = RunCommand("env -u XDG_CONFIG_HOME HOME=/home/someone " + QtxfsProgram() + " config path");
    EXPECT_EQ(noXdg.out, "/home/someone/.config/qtxfilesplitter/qtxfilesplitter.cfg\n");
}

TEST_F(ConfigCommand, ListShowsEveryKeyInFileOrder) {
    const auto result = Qtxfs("config list");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out,
              "LAST_ACCESS_SPLIT_FILENAME=\nLAST_ACCESS_SPLIT_DIRECTORY=\nEMAIL_SENDER=\nEMAIL_RECIPIENTS=\n"
              "EMAIL_SUBJECT=\nEMAIL_CONTENTS=\nEMAIL_HTML_FORMAT=0\nFTP_REMOTE_SERVER=\nFTP_PORT_NO=21\n"
              "FTP_LOGIN_ID=\nFTP_LOGIN_PASSWORD=\nFTP_REMOTE_PATH=\nSMTP_SERVER=\nSMTP_PORT_NO=25\n"
              "COMPRESSION_FILE_FORMAT=0\nCOMPRESSION_RATIO=5\nCOMPRESSION_TEMP_WORKING_DIRECTORY=\n"
              "LINE_TERMINATOR=2\nWINDOW_ALWAYS_ON_TOP=0\nSMTP_SECURITY=0\nSMTP_AUTH_TYPE=\nSMTP_LOGIN_ID=\n"
              "SMTP_LOGIN_PASSWORD=\nSMTP_TLS_CA_FILE=\nSMTP_TLS_FINGERPRINT=\nFTP_PROTOCOL=0\nFTP_TLS_CA_FILE=\n"
              "FTP_TLS_PINNED_KEY=\nFTP_SSH_HOST_KEY=\nFTP_SSH_KEY_FILE=\n");
    EXPECT_FALSE(std::filesystem::exists(DefaultPath())) << "list must not create the file";
}

TEST_F(ConfigCommand, SetParsesLikeTheReaderAndSaves) {
    struct Case {
        std::string key, value, shown;
    };
    const Case cases[] = {
        {"SMTP_PORT_NO", " 587", "587"},
        {"COMPRESSION_RATIO", "11", "5"},
        {"SMTP_SECURITY", "3", "0"},
        {"SMTP_SECURITY", "2", "2"},
        {"WINDOW_ALWAYS_ON_TOP", "1", "1"},
        {"EMAIL_HTML_FORMAT", "true", "0"},
        {"EMAIL_SUBJECT", "R&D <\u00e9t\u00e9> \"q\" 'a'", "R&D <\u00e9t\u00e9> \"q\" 'a'"},
        {"FTP_PROTOCOL", "3", "3"},
        {"FTP_SSH_HOST_KEY", "SHA256:p2QAMXNIC1TJYWeIOttrVc98/R1BUFWu3/LiyKgUfQM",
         "SHA256:p2QAMXNIC1TJYWeIOttrVc98/R1BUFWu3/LiyKgUfQM"},
        {"FTP_TLS_PINNED_KEY", "sha256//YhKJKSzoTt2b5FP18fvpHo7fJYqQCjAa3HWY3tvRMwE=",
         "sha256//YhKJKSzoTt2b5FP18fvpHo7fJYqQCjAa3HWY3tvRMwE="},
    };
    for (const auto& c : cases) {
        const auto set = Qtxfs("config set " + c.key + " " + ShellQuote(c.value));
        ASSERT_EQ(set.exitCode, 0) << c.key << set.err;
        EXPECT_EQ(Qtxfs("config get " + c.key).out, c.shown + "\n") << c.key;
    }
    // Every value survived the later saves.
    const auto list = Qtxfs("config list").out;
    EXPECT_NE(list.find("\nSMTP_PORT_NO=587\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\nEMAIL_SUBJECT=R&D <\u00e9t\u00e9> \"q\" 'a'\n"), std::string::npos) << list;
    // The out-of-range value was stored as the reader would read it, and the user was told.
    EXPECT_NE(Qtxfs("config set LINE_TERMINATOR 9").err.find("LINE_TERMINATOR stored as 2"), std::string::npos);
    // Without a value, it comes from standard input.
    ASSERT_EQ(Qtxfs("config set SMTP_SERVER", "mail.example\n").exitCode, 0);
    EXPECT_EQ(Qtxfs("config get SMTP_SERVER").out, "mail.example\n");
}

TEST_F(ConfigCommand, PasswordsAreStoredAndShownOnlyProtected) {
    for (const std::string key : {"FTP_LOGIN_PASSWORD", "SMTP_LOGIN_PASSWORD"}) {
        const TempDir home;
        const auto cfg = ShellQuote(home.Path() / "other" / "my.cfg");
        ASSERT_EQ(Qtxfs("--config " + cfg + " config set " + key + " 'pa55 word'").exitCode, 0) << key;
        EXPECT_TRUE(std::filesystem::exists(home.Path() / "other" / "password.key"));
        EXPECT_FALSE(std::filesystem::exists(DefaultPath().parent_path())) << "the default place was touched";
        const auto stored = Qtxfs("--config " + cfg + " config get " + key).out;
        EXPECT_EQ(stored.size(), 16u + 1) << key;  // 10 characters and the zero byte: 16 Base64 characters
        EXPECT_EQ(Qtxfs("--config " + cfg + " config list").out.find("pa55"), std::string::npos);
        EXPECT_EQ(ReadFile(home.Path() / "other" / "my.cfg")
                      .find("p\0a\0"
                            "5\0"
                            "5\0",
                            0, 8),
                  std::string::npos);
        // The same password read from standard input gives the same stored form.
        ASSERT_EQ(Qtxfs("--config " + cfg + " config set " + key, "pa55 word\n").exitCode, 0);
        EXPECT_EQ(Qtxfs("--config " + cfg + " config get " + key).out, stored) << key;
    }
}

// Each set loads, changes and saves under the lock, so parallel sets of different keys all last.
TEST_F(ConfigCommand, ParallelSetsOfDifferentKeysAllSurvive) {
    const char* keys[] = {"EMAIL_SENDER",
                          "EMAIL_RECIPIENTS",
                          "EMAIL_SUBJECT",
                          "EMAIL_CONTENTS",
                          "FTP_REMOTE_SERVER",
                          "FTP_LOGIN_ID",
                          "FTP_REMOTE_PATH",
                          "SMTP_SERVER",
                          "COMPRESSION_TEMP_WORKING_DIRECTORY",
                          "LAST_ACCESS_SPLIT_DIRECTORY"};
    const std::string cfg = ShellQuote(dir / "shared.cfg");
    std::string script = "status=0; pids=;";
    for (const char* key : keys)
        script += " " + QtxfsProgram() + " --config " + cfg + " config set " + key + " value-" + key +
                  " & pids=\"$pids $!\";";
    script += " for p in $pids; do wait $p || status=1; done; exit $status";
    const auto sets = RunCommand("timeout 60 sh -c " + ShellQuote(script));
    ASSERT_EQ(sets.exitCode, 0) << sets.err;
    const auto list = Qtxfs("--config " + cfg + " config list").out;
    for (const char* key : keys)
        EXPECT_NE(list.find(std::string(key) + "=value-" + key + "\n"), std::string::npos) << key << "\n" << list;
}

// The stored form holds at most 127 single-byte characters; a longer password, or one with a
// character beyond U+00FF, is cut, and the user is told (without the password itself).
TEST_F(ConfigCommand, ACutPasswordIsReported) {
    const std::string cfg = ShellQuote(dir / "p.cfg");
    struct Case {
        std::string password;
        std::size_t storedLength;  // Base64 of the kept characters and the zero byte
        std::string told;          // empty: nothing said
    };
    const Case cases[] = {
        {"ab\u20accd", 4, "cut to 2 characters"},
        {std::string(200, 'x'), 172, "cut to 127 characters"},
        {std::string(127, 'y'), 172, ""},
        {"caf\u00e9", 8, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        const auto set = Qtxfs("--config " + cfg + " config set FTP_LOGIN_PASSWORD", c.password + "\n");
        ASSERT_EQ(set.exitCode, 0) << set.err;
        if (c.told.empty())
            EXPECT_EQ(set.err, "");
        else
            EXPECT_NE(set.err.find("FTP_LOGIN_PASSWORD " + c.told), std::string::npos) << set.err;
        EXPECT_EQ(set.err.find(c.password), std::string::npos);
        EXPECT_EQ(Qtxfs("--config " + cfg + " config get FTP_LOGIN_PASSWORD").out.size(), c.storedLength + 1);
    }
}

TEST_F(ConfigCommand, Errors) {
    for (const char* args : {"config get NOPE", "config set smtp_port_no 1", "config", "config bogus", "config get",
                             "config set SMTP_PORT_NO 1 2", "config list extra",
                             "config set FTP_SSH_HOST_KEY MD5:16:27:ac:a5:76:28:2d:36:63:1b:56:4d:eb:df:a6:48",
                             "config set FTP_TLS_PINNED_KEY YhKJKSzoTt2b5FP18fvpHo7fJYqQCjAa3HWY3tvRMwE="}) {
        const auto result = Qtxfs(args);
        EXPECT_EQ(result.exitCode, 2) << args;
        EXPECT_FALSE(result.err.empty()) << args;
    }
    EXPECT_NE(Qtxfs("config get NOPE").err.find("unknown key 'NOPE'"), std::string::npos);

    WriteFile(dir / "broken.cfg", "<r><SMTP_PORT_NO>587</r>");
    for (const char* action : {"list", "get SMTP_PORT_NO", "set SMTP_PORT_NO 1"}) {
        const auto result = Qtxfs("--config " + ShellQuote(dir / "broken.cfg") + " config " + action);
        EXPECT_EQ(result.exitCode, 1) << action;
        EXPECT_NE(result.err.find("broken.cfg"), std::string::npos) << result.err;
    }
    EXPECT_EQ(ReadFile(dir / "broken.cfg"), "<r><SMTP_PORT_NO>587</r>");
}

}  // namespace
}  // namespace qtxfs::test
