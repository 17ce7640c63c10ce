// qtxfs config against real files.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

// Drives the built qtxfs program through a shell and judges it by exit code, output, error text
// and the bytes of the configuration file. Values go in through config set and are checked again
// through config get, config list or the file itself. A test's commands share one temporary
// directory, so what an earlier set stored is what a later one loads; gtest builds a new fixture
// for each test, so nothing carries over between tests. Exit code 2 stands for a refused value or
// a wrong call, 1 for a file that cannot be parsed.
class ConfigCommand : public ::testing::Test {
protected:
    // Runs qtxfs with a private XDG_CONFIG_HOME, so the default path lands in the temp dir.
    CommandResult Qtxfs(const std::string& args, const std::string& input = {}) {
        // args is pasted in as shell text, so callers quote a value with spaces or special
        // characters themselves.
        std::string line = "XDG_CONFIG_HOME=" + ShellQuote(dir.Path()) + " " + QtxfsProgram() + " " + args;
        // printf '%s' hands the input on without adding a newline, so tests write their own "\n".
        // The pipe goes in front of the finished line, which keeps the XDG assignment on qtxfs and
        // not on printf. With empty input nothing is piped.
        if (!input.empty()) line = "printf '%s' " + ShellQuote(input) + " | " + line;
        return RunCommand(line);
    }
    std::filesystem::path DefaultPath() const { return dir / "qtxfilesplitter" / "qtxfilesplitter.cfg"; }
    TempDir dir;
};

TEST_F(ConfigCommand, PathFollowsXdgOrTheConfigOption) {
    EXPECT_EQ(Qtxfs("config path").out, DefaultPath().string() + "\n");
    EXPECT_EQ(Qtxfs("--config /some/where.cfg config path").out, "/some/where.cfg\n");
    // The helper would set XDG_CONFIG_HOME, so this line is built by hand; env -u also drops a
    // value inherited from the caller, and a fixed HOME makes the fallback path predictable.
    const auto noXdg = RunCommand("env -u XDG_CONFIG_HOME HOME=/home/someone " + QtxfsProgram() + " config path");
    EXPECT_EQ(noXdg.out, "/home/someone/.config/qtxfilesplitter/qtxfilesplitter.cfg\n");
}

TEST_F(ConfigCommand, ListShowsEveryKeyInFileOrder) {
    const auto result = Qtxfs("config list");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    // No file exists yet, so these are the built-in defaults. The text is compared whole: a new
    // key, a changed default or another order must be carried over here.
    EXPECT_EQ(result.out,
              "LAST_ACCESS_SPLIT_FILENAME=\nLAST_ACCESS_SPLIT_DIRECTORY=\nEMAIL_SENDER=\nEMAIL_RECIPIENTS=\n"
              "EMAIL_SUBJECT=\nEMAIL_CONTENTS=\nEMAIL_HTML_FORMAT=0\nFTP_REMOTE_SERVER=\nFTP_PORT_NO=21\n"
              "FTP_LOGIN_ID=\nFTP_LOGIN_PASSWORD=\nFTP_REMOTE_PATH=\nSMTP_SERVER=\nSMTP_PORT_NO=25\n"
              "COMPRESSION_FILE_FORMAT=0\nCOMPRESSION_RATIO=5\nCOMPRESSION_TEMP_WORKING_DIRECTORY=\n"
              "LINE_TERMINATOR=2\nWINDOW_ALWAYS_ON_TOP=0\nSMTP_SECURITY=0\nSMTP_AUTH_TYPE=\nSMTP_LOGIN_ID=\n"
              "SMTP_LOGIN_PASSWORD=\nSMTP_TLS_CA_FILE=\nSMTP_TLS_FINGERPRINT=\nFTP_PROTOCOL=0\nFTP_TLS_CA_FILE=\n"
              "FTP_TLS_PINNED_KEY=\nFTP_SSH_HOST_KEY=\nFTP_SSH_KEY_FILE=\nSMTP_ALLOW_PLAIN_AUTH=0\n"
              "FTP_SSH_KEY_PASSPHRASE=\n"
              "DELIVERY_RETRIES=3\n"
              "EMAIL_SUBJECT_NUMBERING=1\n"
              "DELIVERY_QUEUE=2\n"
              "RECOVERY_PERCENT=0\n"
              "SPLIT_SIZE=500\nSPLIT_UNIT=0\nSPLIT_OPEN_OUTPUT=0\nSPLIT_COMPRESS=0\nSPLIT_DIGEST_INPUT=0\n"
              "SPLIT_DIGEST_SUB_FILES=0\nSPLIT_WRITE_DIGEST_FILE=0\nSPLIT_EMAIL=0\nSPLIT_FTP=0\n"
              "WINDOW_WIDTH=0\nWINDOW_HEIGHT=0\nWINDOW_PAGE=0\n");
    EXPECT_FALSE(std::filesystem::exists(DefaultPath())) << "list must not create the file";
}

// What a user types for each kind of key, and what the file then holds: the words of the
// enumerated keys or their numbers, numbers within their ranges, flags 0 and 1, addresses the
// mail channel would send to. Anything else is refused (exit 2, the accepted values named) and
// the file stays as it was, byte for byte.
TEST_F(ConfigCommand, SetTakesWordsAndNumbersAndRefusesTheRest) {
    // An empty optional, which differs from an accepted empty value: "none" for SMTP_AUTH_TYPE
    // stores "".
    const std::optional<std::string> refused;
    struct Case {
        std::string key, typed;
        std::optional<std::string> stored;  // nothing: refused
        std::string namedInRefusal = {};    // a part of the list of accepted values
    };
    // Ranges are tried at their ends and just past them, such as 65535 and 65536 for FTP_PORT_NO.
    // "TLS" and "Login" show that the letter case of a word does not matter. " 587" is refused
    // here, although the file reader skips white space around numbers.
    const Case cases[] = {
        {"SMTP_SECURITY", "none", "0"},
        {"SMTP_SECURITY", "starttls", "1"},
        {"SMTP_SECURITY", "TLS", "2"},
        {"SMTP_SECURITY", "1", "1"},
        {"SMTP_SECURITY", "3", refused, "none, starttls, tls (or 0, 1, 2)"},
        {"SMTP_SECURITY", "starttsl", refused, "none, starttls, tls"},
        {"SMTP_SECURITY", "", refused, "none, starttls, tls"},
        {"SMTP_AUTH_TYPE", "plain", "PLAIN"},
        {"SMTP_AUTH_TYPE", "Login", "LOGIN"},
        {"SMTP_AUTH_TYPE", "cram-md5", "CRAM-MD5"},
        {"SMTP_AUTH_TYPE", "none", ""},
        {"SMTP_AUTH_TYPE", "ntlm", refused, "none, plain, login, cram-md5"},
        {"FTP_PROTOCOL", "ftp", "0"},
        {"FTP_PROTOCOL", "ftps", "1"},
        {"FTP_PROTOCOL", "ftps-implicit", "2"},
        {"FTP_PROTOCOL", "sftp", "3"},
        {"FTP_PROTOCOL", "3", "3"},
        {"FTP_PROTOCOL", "4", refused, "ftp, ftps, ftps-implicit, sftp (or 0, 1, 2, 3)"},
        {"FTP_PROTOCOL", "scp", refused, "ftp, ftps, ftps-implicit, sftp"},
        {"LINE_TERMINATOR", "cr", "0"},
        {"LINE_TERMINATOR", "lf", "1"},
        {"LINE_TERMINATOR", "crlf", "2"},
        {"LINE_TERMINATOR", "9", refused, "cr, lf, crlf"},
        {"COMPRESSION_FILE_FORMAT", "zip", "0"},
        {"COMPRESSION_FILE_FORMAT", "7z", "1"},
        {"COMPRESSION_FILE_FORMAT", "7", refused, "zip, 7z (or 0, 1)"},
        {"SMTP_PORT_NO", "587", "587"},
        {"FTP_PORT_NO", "65535", "65535"},
        {"SMTP_PORT_NO", "0", refused, "1 to 65535"},
        {"FTP_PORT_NO", "65536", refused, "1 to 65535"},
        {"SMTP_PORT_NO", " 587", refused, "1 to 65535"},
        {"COMPRESSION_RATIO", "0", "0"},
        {"COMPRESSION_RATIO", "10", "10"},
        {"COMPRESSION_RATIO", "11", refused, "0 to 10"},
        {"WINDOW_ALWAYS_ON_TOP", "1", "1"},
        {"EMAIL_HTML_FORMAT", "0", "0"},
        {"EMAIL_HTML_FORMAT", "true", refused, "0 or 1"},
        {"SMTP_ALLOW_PLAIN_AUTH", "1", "1"},
        {"SMTP_ALLOW_PLAIN_AUTH", "0", "0"},
        {"SMTP_ALLOW_PLAIN_AUTH", "yes", refused, "0 or 1"},
        {"SMTP_ALLOW_PLAIN_AUTH", "2", refused, "0 or 1"},
        {"DELIVERY_RETRIES", "0", "0"},
        {"DELIVERY_RETRIES", "11", refused, "0 to 10"},
        {"DELIVERY_QUEUE", "64", "64"},
        {"DELIVERY_QUEUE", "0", refused, "1 to 64"},
        {"RECOVERY_PERCENT", "0", "0"},
        {"RECOVERY_PERCENT", "100", "100"},
        {"RECOVERY_PERCENT", "101", refused, "0 to 100"},
        {"RECOVERY_PERCENT", "-1", refused, "0 to 100"},
        {"SPLIT_SIZE", "1", "1"},
        {"SPLIT_SIZE", "0", refused, "1 to 999999999"},
        {"SPLIT_UNIT", "2", "2"},
        {"SPLIT_UNIT", "3", refused, "0 to 2"},
        {"SPLIT_COMPRESS", "1", "1"},
        {"SPLIT_COMPRESS", "2", refused, "0 or 1"},
        {"WINDOW_WIDTH", "32767", "32767"},
        {"WINDOW_WIDTH", "32768", refused, "0 to 32767"},
        {"WINDOW_PAGE", "3", refused, "0 to 2"},
        {"EMAIL_SUBJECT_NUMBERING", "0", "0"},
        {"EMAIL_SENDER", "me@example.org", "me@example.org"},
        {"EMAIL_SENDER", "me at example.org", refused, "one e-mail address"},
        {"EMAIL_SENDER", "ann@example.org,bob@example.org", refused, "one e-mail address"},
        {"EMAIL_RECIPIENTS", "ann@example.org,bob@example.org", "ann@example.org,bob@example.org"},
        {"EMAIL_RECIPIENTS", "ann@example.org,bob@example", refused, "separated by commas"},
        {"EMAIL_SUBJECT", "R&D <\u00e9t\u00e9> \"q\" 'a'", "R&D <\u00e9t\u00e9> \"q\" 'a'"},
        {"FTP_SSH_HOST_KEY", "SHA256:p2QAMXNIC1TJYWeIOttrVc98/R1BUFWu3/LiyKgUfQM",
         "SHA256:p2QAMXNIC1TJYWeIOttrVc98/R1BUFWu3/LiyKgUfQM"},
        {"FTP_TLS_PINNED_KEY", "sha256//YhKJKSzoTt2b5FP18fvpHo7fJYqQCjAa3HWY3tvRMwE=",
         "sha256//YhKJKSzoTt2b5FP18fvpHo7fJYqQCjAa3HWY3tvRMwE="},
    };
    // A file to leave alone, holding a value for each key of the table.
    ASSERT_EQ(Qtxfs("config set WINDOW_ALWAYS_ON_TOP 1").exitCode, 0);
    // The rows run in order on one file. SMTP_SECURITY, for example, gets 0, 1, 2 and 1 from the
    // first four rows; the fifth, "3", is refused, and config get must still print 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + " " + c.typed);
        const std::string before = ReadFile(DefaultPath());
        const std::string shownBefore = Qtxfs("config get " + c.key).out;
        const auto set = Qtxfs("config set " + c.key + " " + ShellQuote(c.typed));
        if (c.stored) {
            ASSERT_EQ(set.exitCode, 0) << set.err;
            EXPECT_EQ(set.err, "");
            EXPECT_EQ(Qtxfs("config get " + c.key).out, *c.stored + "\n");
        } else {
            EXPECT_EQ(set.exitCode, 2);
            EXPECT_NE(set.err.find(c.key + " takes"), std::string::npos) << set.err;
            EXPECT_NE(set.err.find(c.namedInRefusal), std::string::npos) << set.err;
            EXPECT_EQ(ReadFile(DefaultPath()), before);
            EXPECT_EQ(Qtxfs("config get " + c.key).out, shownBefore);
        }
    }
    // Every value survived the later saves.
    const auto list = Qtxfs("config list").out;
    // 587 was stored early in the table and had to last through the later sets of other keys. The
    // newline on either side makes the search match a complete line, not the tail of a longer key
    // name.
    EXPECT_NE(list.find("\nSMTP_PORT_NO=587\n"), std::string::npos) << list;
    EXPECT_NE(list.find("\nEMAIL_SUBJECT=R&D <\u00e9t\u00e9> \"q\" 'a'\n"), std::string::npos) << list;
    // Without a value, it comes from standard input, checked the same way.
    ASSERT_EQ(Qtxfs("config set SMTP_SERVER", "mail.example\n").exitCode, 0);
    // config get adds one newline of its own, so this also shows that the newline ending the input
    // was not stored.
    EXPECT_EQ(Qtxfs("config get SMTP_SERVER").out, "mail.example\n");
    ASSERT_EQ(Qtxfs("config set SMTP_SECURITY", "tls\n").exitCode, 0);
    EXPECT_EQ(Qtxfs("config get SMTP_SECURITY").out, "2\n");
}

// A file holding a number outside its key's table: every command that reads it says which key
// and value and stops (exit 2); setting that key is how the user repairs it.
TEST_F(ConfigCommand, AFileWithAnUnknownChoiceIsReportedAndCanBeRepaired) {
    const auto path = dir / "hand-edited.cfg";
    const std::string bytes = "<r><FTP_PROTOCOL>9</FTP_PROTOCOL><SMTP_SERVER>mail.example</SMTP_SERVER></r>";
    WriteFile(path, bytes);
    const std::string config = "--config " + ShellQuote(path) + " ";
    // The complete error output, from the program prefix to the newline. It is compared for
    // equality below, so an additional message would fail too.
    const std::string sentence = "qtxfs config: configuration file " + path.string() +
                                 ": FTP_PROTOCOL has the value 9, which is not one of 0 (ftp), 1 (ftps), 2 "
                                 "(ftps-implicit), 3 (sftp)\n";
    // The last two actions name other keys than the bad one, yet must stop as well: a set that
    // went on would save the file with a protocol the user never chose.
    for (const char* action : {"list", "get SMTP_SERVER", "set SMTP_PORT_NO 587"}) {
        const auto result = Qtxfs(config + "config " + action);
        EXPECT_EQ(result.exitCode, 2) << action;
        EXPECT_EQ(result.err, sentence) << action;
        EXPECT_EQ(result.out, "") << action;
    }
    EXPECT_EQ(ReadFile(path), bytes);

    // Setting the key at fault is let through. The mail server is read back afterwards because the
    // repair saves the file anew and has to carry over the values that were readable.
    const auto repaired = Qtxfs(config + "config set FTP_PROTOCOL ftps");
    ASSERT_EQ(repaired.exitCode, 0) << repaired.err;
    EXPECT_EQ(Qtxfs(config + "config get FTP_PROTOCOL").out, "1\n");
    EXPECT_EQ(Qtxfs(config + "config get SMTP_SERVER").out, "mail.example\n");
}

TEST_F(ConfigCommand, PasswordsAreStoredAndShownOnlyProtected) {
    for (const std::string key : {"FTP_LOGIN_PASSWORD", "SMTP_LOGIN_PASSWORD", "FTP_SSH_KEY_PASSPHRASE"}) {
        const TempDir home;
        // The directory "other" does not exist yet; the set has to make it, and the key file goes
        // beside the configuration named, not into the default place.
        const auto cfg = ShellQuote(home.Path() / "other" / "my.cfg");
        ASSERT_EQ(Qtxfs("--config " + cfg + " config set " + key + " 'pa55 word'").exitCode, 0) << key;
        EXPECT_TRUE(std::filesystem::exists(home.Path() / "other" / "password.key"));
        EXPECT_FALSE(std::filesystem::exists(DefaultPath().parent_path())) << "the default place was touched";
        const auto stored = Qtxfs("--config " + cfg + " config get " + key).out;
        // "pa55 word" is 9 bytes, 10 with the zero byte. Base64 writes each started group of 3 as
        // 4 characters, so 4 groups give 16, and config get adds the newline. Protection leaves
        // the length alone.
        EXPECT_EQ(stored.size(), 16u + 1) << key;  // 10 characters and the zero byte: 16 Base64 characters
        EXPECT_EQ(Qtxfs("--config " + cfg + " config list").out.find("pa55"), std::string::npos);
        // The file is UTF-16, where "pa55" is these 8 bytes, low byte first. The length is given
        // because the text holds zero bytes, and the literal is split since \05 would be read as a
        // single octal escape.
        EXPECT_EQ(ReadFile(home.Path() / "other" / "my.cfg")
                      .find("p\0a\0"
                            "5\0"
                            "5\0",
                            0, 8),
                  std::string::npos);
        // The same password read from standard input gives the same stored form.
        ASSERT_EQ(Qtxfs("--config " + cfg + " config set " + key, "pa55 word\n").exitCode, 0);
        // The two can be equal because the second set uses the key file the first one made, and
        // protecting a password adds nothing random.
        EXPECT_EQ(Qtxfs("--config " + cfg + " config get " + key).out, stored) << key;
    }
}

// Each set loads, changes and saves under the lock, so parallel sets of different keys all last.
// (Every value is an address, as the sender and recipient keys take only those.)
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
    // The file is missing at the start, so the sets also compete for creating it.
    const std::string cfg = ShellQuote(dir / "shared.cfg");
    // Each set runs in the background and its process number is added to pids. The numbers are
    // waited for one by one because a plain wait returns 0 whatever the children's results; one
    // failed set makes status 1.
    std::string script = "status=0; pids=;";
    for (const char* key : keys)
        script += " " + QtxfsProgram() + " --config " + cfg + " config set " + key + " value-" + key +
                  "@example.org & pids=\"$pids $!\";";
    script += " for p in $pids; do wait $p || status=1; done; exit $status";
    // A set stuck on the lock would hang the test; timeout ends it after 60 seconds with an exit
    // code other than 0.
    const auto sets = RunCommand("timeout 60 sh -c " + ShellQuote(script));
    ASSERT_EQ(sets.exitCode, 0) << sets.err;
    const auto list = Qtxfs("--config " + cfg + " config list").out;
    // Without the lock, two sets could load the same old file, and the later save would drop the
    // key the earlier one had added.
    for (const char* key : keys)
        EXPECT_NE(list.find(std::string(key) + "=value-" + key + "@example.org\n"), std::string::npos) << key << "\n"
                                                                                                       << list;
}

// Values are stored whole, however long: a recipient list cut at some length sends to another
// address, a remote path cut makes every sub-file land on one name.
TEST_F(ConfigCommand, LongValuesAreStoredWhole) {
    // Whole addresses are appended until 2000 characters are reached, since the key refuses a
    // malformed list: 84 addresses, 2005 characters.
    std::string recipients;
    for (int i = 0; recipients.size() < 2000; ++i)
        recipients += (recipients.empty() ? "" : ",") + ("colleague" + std::to_string(i) + "@example.com");
    // The size counts UTF-8 bytes: each round adds three two-byte letters and a slash, 7 bytes, so
    // 157 rounds after the first slash give 1100 bytes but 629 characters.
    std::string remotePath = "/";
    while (remotePath.size() < 1100) remotePath += "\u0434\u0438\u0440/";
    const std::pair<std::string, std::string> cases[] = {
        {"EMAIL_RECIPIENTS", recipients},
        {"FTP_REMOTE_PATH", remotePath},
        {"EMAIL_CONTENTS", std::string(6000, 'c')},
    };
    for (const auto& [key, value] : cases) {
        const auto set = Qtxfs("config set " + key, value + "\n");
        ASSERT_EQ(set.exitCode, 0) << set.err;
        // A set that succeeds must also be silent, so a note about a shortened value would fail
        // here.
        EXPECT_EQ(set.err, "");
        EXPECT_EQ(Qtxfs("config get " + key).out, value + "\n") << key;
    }
}

// Passwords are protected whole, whatever their length and characters: the stored form is the
// Base64 of the UTF-8 bytes and a zero byte. Nothing is said about them.
TEST_F(ConfigCommand, PasswordsAreStoredWhole) {
    const std::string cfg = ShellQuote(dir / "p.cfg");
    // One round is 3 + 2 + 4 = 9 UTF-8 bytes, so the loop stops after 45 rounds at 405 bytes, with
    // characters of three different lengths.
    std::string wide;
    while (wide.size() < 400) wide += "\u20ac\u0416\U0001F511";
    struct Case {
        std::string password;
        std::size_t storedLength;  // Base64 of the UTF-8 bytes and the zero byte
    };
    const Case cases[] = {
        {"ab\u20accd", 12},
        {std::string(200, 'x'), 268},
        {std::string(1000, 'y'), 1336},
        {"caf\u00e9", 8},
        {wide, 4 * ((wide.size() + 1 + 2) / 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password.size());
        const auto set = Qtxfs("--config " + cfg + " config set FTP_LOGIN_PASSWORD", c.password + "\n");
        ASSERT_EQ(set.exitCode, 0) << set.err;
        EXPECT_EQ(set.err, "");
        // The added 1 is the newline of config get. A password cut short before it was stored
        // would show as a smaller length.
        EXPECT_EQ(Qtxfs("--config " + cfg + " config get FTP_LOGIN_PASSWORD").out.size(), c.storedLength + 1);
    }
}

// A password typed at a terminal is asked for and not shown; it is stored as if piped.
TEST_F(ConfigCommand, APasswordTypedAtATerminalIsAskedForAndNotShown) {
    const std::string cfg = ShellQuote((dir / "typed.cfg").string());
    const auto typed =
        RunCommand("python3 " + ShellQuote(std::string(QTXFS_SOURCE_DIR) + "/tests/support/on_terminal.py") +
                   " 'SMTP_LOGIN_PASSWORD (not shown): ' 'typed s3cret' " + QtxfsProgram() + " --config " + cfg +
                   " config set SMTP_LOGIN_PASSWORD");
    ASSERT_EQ(typed.exitCode, 0) << typed.out << typed.err;
    EXPECT_NE(typed.out.find("SMTP_LOGIN_PASSWORD (not shown): "), std::string::npos) << typed.out;
    // A terminal that echoed the input would put the typed text into the captured output.
    EXPECT_EQ(typed.out.find("s3cret"), std::string::npos) << typed.out;
    // The same password piped in is stored the same (protected) way.
    const std::string piped = ShellQuote((dir / "piped.cfg").string());
    ASSERT_EQ(Qtxfs("--config " + piped + " config set SMTP_LOGIN_PASSWORD", "typed s3cret\n").exitCode, 0);
    // Both files lie in one directory and therefore share the key file beside them.
    EXPECT_EQ(Qtxfs("--config " + cfg + " config get SMTP_LOGIN_PASSWORD").out.size(),
              Qtxfs("--config " + piped + " config get SMTP_LOGIN_PASSWORD").out.size());
    // Equal lengths would also come from two empty values, so an empty one is ruled out.
    EXPECT_NE(Qtxfs("--config " + cfg + " config get SMTP_LOGIN_PASSWORD").out, "\n");
}

// U+0000 would end a value early wherever it is passed on: refused, naming the key, and the file
// stays as it was.
TEST_F(ConfigCommand, AValueHoldingUPlus0000IsRefused) {
    ASSERT_EQ(Qtxfs("config set SMTP_SERVER mail.example").exitCode, 0);
    const std::string before = ReadFile(DefaultPath());
    for (const char* key : {"SMTP_SERVER", "EMAIL_SUBJECT", "SMTP_LOGIN_PASSWORD", "SMTP_AUTH_TYPE"}) {
        // printf makes the zero byte from the octal escape in its format. The helper cannot be
        // used here: it passes the input as an argument, and an argument ends at a zero byte.
        const auto set = RunCommand("printf 'a\\000b\\n' | XDG_CONFIG_HOME=" + ShellQuote(dir.Path()) + " " +
                                    QtxfsProgram() + " config set " + key);
        EXPECT_EQ(set.exitCode, 2) << key;
        EXPECT_NE(set.err.find(std::string(key) + " takes"), std::string::npos) << set.err;
        EXPECT_EQ(ReadFile(DefaultPath()), before) << key;
    }
    EXPECT_EQ(Qtxfs("config get SMTP_SERVER").out, "mail.example\n");
}

// A configuration copied without its key file: the stored passwords are reported unreadable as
// such, and setting a password again is the way out.
TEST_F(ConfigCommand, AMissingKeyFileIsReported) {
    const auto cfg = dir / "copied" / "q.cfg";
    const std::string config = "--config " + ShellQuote(cfg) + " ";
    ASSERT_EQ(Qtxfs(config + "config set FTP_LOGIN_PASSWORD", "ftp pass\n").exitCode, 0);
    ASSERT_EQ(Qtxfs(config + "config set SMTP_LOGIN_PASSWORD", "smtp pass\n").exitCode, 0);
    // With the key file in place nothing is reported, so the messages further down come from its
    // removal.
    ASSERT_EQ(Qtxfs(config + "config list").err, "");
    std::filesystem::remove(cfg.parent_path() / "password.key");
    const std::string sentence = ": the key file " + (cfg.parent_path() / "password.key").string() +
                                 " is missing; the stored password cannot be read";
    const auto list = Qtxfs(config + "config list");
    // An unreadable password is reported but does not make the listing fail.
    EXPECT_EQ(list.exitCode, 0);
    EXPECT_NE(list.err.find("qtxfs config: FTP_LOGIN_PASSWORD" + sentence), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("qtxfs config: SMTP_LOGIN_PASSWORD" + sentence), std::string::npos) << list.err;
    EXPECT_FALSE(std::filesystem::exists(cfg.parent_path() / "password.key")) << "a read made a new key";

    // The new FTP password does not depend on the removed key file, so it is no longer reported;
    // the SMTP password was protected with that file and stays unreadable until it is set again
    // too.
    const auto set = Qtxfs(config + "config set FTP_LOGIN_PASSWORD", "new pass\n");
    EXPECT_EQ(set.exitCode, 0) << set.err;
    EXPECT_EQ(set.err.find("FTP_LOGIN_PASSWORD:"), std::string::npos) << set.err;
    EXPECT_NE(set.err.find("SMTP_LOGIN_PASSWORD" + sentence), std::string::npos) << set.err;
}

TEST_F(ConfigCommand, Errors) {
    // Wrong calls: an unknown key, a key in the wrong letter case, a missing or unknown action,
    // too few or too many arguments, and fingerprints without the SHA256: or sha256// prefix. The
    // strings reach the shell unquoted, which splits them into arguments.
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
    // The closing tag of the port is missing, so the file is no XML document. Here even a set of
    // the key at fault is no repair, unlike with a wrong number: the other values cannot be
    // loaded, and saving would lose them.
    for (const char* action : {"list", "get SMTP_PORT_NO", "set SMTP_PORT_NO 1"}) {
        const auto result = Qtxfs("--config " + ShellQuote(dir / "broken.cfg") + " config " + action);
        EXPECT_EQ(result.exitCode, 1) << action;
        EXPECT_NE(result.err.find("broken.cfg"), std::string::npos) << result.err;
    }
    // The failed set must not have put a fresh file in place of one the user can still mend by
    // hand.
    EXPECT_EQ(ReadFile(dir / "broken.cfg"), "<r><SMTP_PORT_NO>587</r>");
}

}  // namespace
}  // namespace qtxfs::test
