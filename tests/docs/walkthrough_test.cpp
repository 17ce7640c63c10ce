// The README's walkthroughs, run as written: each shell block marked "<!-- walkthrough: NAME -->"
// is taken from README.md and run by bash in a folder of its own, against servers on 127.0.0.1
// where it needs one. Hosts, ports and credentials reach it only through the environment
// variables it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "tests/delivery/sftp_servers.h"
#include "tests/mailer/mail_test_support.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// The lines of the fenced block right after the marker comment; empty when there is none.
std::string Walkthrough(const std::string& name) {
    std::ifstream readme(std::string(QTXFS_SOURCE_DIR) + "/README.md");
    const std::string marker = "<!-- walkthrough: " + name + " -->";
    std::string line, script;
    bool marked = false, inside = false;
    while (std::getline(readme, line)) {
        if (inside) {
            if (line.starts_with("```")) return script;
            script += line + "\n";
        } else if (marked && line.starts_with("```")) {
            inside = true;
        } else {
            // Every line but the marker clears the flag again, a blank one too, so the fence must
            // stand on the very next line. The whole line is compared, so an indented marker isn't
            // found.
            marked = line == marker;
        }
    }
    // A README that can't be opened ends here too, and so does a block without a closing fence,
    // whose gathered lines are dropped.
    return {};
}

// Runs the walkthrough in dir with the program's folder first in PATH and a configuration of its own.
CommandResult RunWalkthrough(const std::string& name, const std::filesystem::path& dir,
                             const std::map<std::string, std::string>& environment = {}) {
    const std::string script = Walkthrough(name);
    // EXPECT, since ASSERT can't be used in a function that returns a value. An empty script would
    // exit with 0, so this line names a lost marker as the cause.
    EXPECT_FALSE(script.empty()) << "README.md has no walkthrough " << name;
    // The old PATH stands outside the quoted folder, in double quotes, so that the outer shell
    // expands it and the script still finds the system's tools.
    std::string variables = "XDG_CONFIG_HOME=" + Q(dir / ".config") +
                            " PATH=" + ShellQuote(std::filesystem::path(QtxfsProgram()).parent_path().string()) +
                            ":\"$PATH\"";
    for (const auto& [key, value] : environment) variables += " " + key + "=" + ShellQuote(value);
    // The assignments stand before bash and so reach that process alone. With -e, -u and pipefail,
    // a failing command, an unset variable or a failure inside a pipe gives the non-zero exit code
    // the tests look for.
    return RunCommand("cd " + Q(dir) + " && " + variables + " bash -euo pipefail -c " + ShellQuote(script));
}

std::string Bytes(std::size_t size) {
    std::string bytes;
    std::uint32_t x = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        // Gives the same data on every run. Unsigned overflow wraps modulo 2^32, as this kind of
        // generator needs, and the top byte is taken because the low bits repeat after short
        // periods. The first step gives x = 3554416254, so the first byte is 211.
        x = x * 1103515245u + 12345u;
        bytes += static_cast<char>(x >> 24);
    }
    return bytes;
}

// Joins the set in dir with qtxfs, as a check of what a walkthrough delivered.
void ExpectSetJoinsTo(const std::filesystem::path& dir, const std::string& bytes) {
    const auto merge = RunCommand("cd " + Q(dir) + " && " + QtxfsProgram() + " merge -o backup.tar backup.tar.sha1");
    // ASSERT leaves only this helper, not the test that called it, so the call belongs at the end
    // of a test.
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    // Compared as a bool, so that a mismatch doesn't print the whole binary contents.
    EXPECT_TRUE(ReadFile(dir / "backup.tar") == bytes);
}

TEST(ReadmeWalkthrough, SendAFileAsEmailPartsThroughATlsMailServerWithALogin) {
    const postlark::test::TestCertificates certs;
    ASSERT_TRUE(certs.Made());
    // Left bare in a shell, the space would split the password and $$ would turn into a process
    // number.
    const std::string password = "pa$$ w0rd";
    const postlark::test::RealSmtpServer server({"mailer:" + password},
                                                {"starttls", certs.ServerCert(), certs.ServerKey()});
    ASSERT_TRUE(server.Running());
    TempDir dir;
    const std::string bytes = Bytes(250000);
    WriteFile(dir / "backup.tar", bytes);
    const auto r = RunWalkthrough("email", dir.Path(),
                                  {{"SMTP_HOST", "127.0.0.1"},
                                   {"SMTP_PORT", std::to_string(server.Port())},
                                   {"SMTP_CA_FILE", certs.CaFile().string()},
                                   {"SMTP_USER", "mailer"},
                                   {"SMTP_PASSWORD", password},
                                   {"MAIL_FROM", "sender@example.org"},
                                   {"MAIL_TO", "receiver@example.org"}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    // What the receiver saves: every attachment of every message, each sent after a login.
    const std::filesystem::path received = dir / "received";
    std::filesystem::create_directory(received);
    int messages = 0;
    // Messages are numbered from 1, and the first missing number ends the count.
    for (int n = 1; std::filesystem::exists(server.Message(n)); ++n, ++messages) {
        EXPECT_EQ(ReadFile(server.Message(n) / "auth.txt"), "LOGIN mailer\n") << n;
        EXPECT_GE(ReadFile(server.Message(n) / "raw.eml").size(), 1000u);
        EXPECT_LE(ReadFile(server.Message(n) / "raw.eml").size(), 100000u) << n;
        for (const auto& entry : std::filesystem::directory_iterator(server.Message(n)))
            if (entry.path().extension() == ".name") {
                std::filesystem::path payload = entry.path();
                payload.replace_extension(".bin");
                std::string name = ReadFile(entry.path());
                while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
                // copy_file throws when the target exists, so two attachments of the same name
                // fail the test.
                if (!name.empty()) std::filesystem::copy_file(payload, received / name);
            }
    }
    // In base64, 250000 bytes become 333336 characters, more than three mails of 100000 bytes can
    // hold.
    EXPECT_GE(messages, 4) << "250000 bytes in mails of at most 100000 bytes";
    ExpectSetJoinsTo(received, bytes);
}

TEST(ReadmeWalkthrough, UploadToAnSftpServer) {
    OpenSshServer server;
    ASSERT_TRUE(server.Start({"ed25519", "rsa"})) << server.ErrorOutput();
    TempDir dir;
    const std::filesystem::path key = dir / "id_ed25519";
    ASSERT_TRUE(MakeSshKey(key, "ed25519"));
    // The server must know the public half before the walkthrough logs in with the private one.
    server.Authorize(key.string() + ".pub");
    const std::string bytes = Bytes(200000);
    WriteFile(dir / "backup.tar", bytes);
    const auto r = RunWalkthrough("sftp", dir.Path(),
                                  {{"SFTP_HOST", "127.0.0.1"},
                                   {"SFTP_PORT", std::to_string(server.Port())},
                                   {"SFTP_USER", server.User()},
                                   {"SFTP_KEY_FILE", key.string()}});
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err << server.ErrorOutput();
    const std::filesystem::path uploaded = server.LoginDir() / "incoming" / "backup";
    EXPECT_TRUE(std::filesystem::exists(uploaded / "backup.tar.par2"));
    ExpectSetJoinsTo(uploaded, bytes);
}

// What arrived: the set of a split with recovery data, one part lost and one damaged.
TEST(ReadmeWalkthrough, AtTheReceiverVerifyRepairMerge) {
    TempDir dir;
    const std::string bytes = Bytes(250000);
    WriteFile(dir / "backup.tar", bytes);
    // 250000 bytes at 64 KB a part make four parts, so the two spoiled below are half the set.
    const auto split = RunCommand("cd " + Q(dir.Path()) + " && " + QtxfsProgram() +
                                  " split backup.tar -o received --kb 64 --sha1-subfiles --recovery 60");
    ASSERT_EQ(split.exitCode, 0) << split.err;
    const std::filesystem::path received = dir / "received";
    std::filesystem::remove(received / "backup.tar.000002");
    std::string damaged = ReadFile(received / "backup.tar.000003");
    // XOR with a non-zero value is sure to change the byte and keeps the length, so only a check
    // of the content can notice it.
    damaged[1000] = static_cast<char>(damaged[1000] ^ 0x55);
    WriteFile(received / "backup.tar.000003", damaged);

    // Run inside received, where no backup.tar lies yet: the original is one folder up, so the
    // file compared below is the merged one.
    const auto r = RunWalkthrough("receiver", received);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(received / "backup.tar") == bytes);
    EXPECT_NE(r.out.find("backup.tar: OK\n"), std::string::npos) << r.out;
}

TEST(ReadmeWalkthrough, AtTheReceiverWithoutThisProgram) {
    TempDir dir;
    const std::string bytes = Bytes(250000);
    WriteFile(dir / "backup.tar", bytes);
    // At 20 KB a part the set has 13 parts, so their numbers reach two digits and the script has
    // to join them in order.
    const auto split = RunCommand("cd " + Q(dir.Path()) + " && " + QtxfsProgram() +
                                  " split backup.tar -o received --kb 20 --sha1-subfiles --recovery 10");
    ASSERT_EQ(split.exitCode, 0) << split.err;
    const std::filesystem::path received = dir / "received";
    // No qtxfs in PATH: only coreutils.
    const std::string script = Walkthrough("receiver-without-qtxfs");
    ASSERT_FALSE(script.empty());
    // RunWalkthrough isn't used here, as it puts the program's folder first in PATH.
    const auto r =
        RunCommand("cd " + Q(received) + " && PATH=/usr/bin:/bin bash -euo pipefail -c " + ShellQuote(script));
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_TRUE(ReadFile(received / "backup.tar") == bytes);
    EXPECT_NE(r.out.find("backup.tar: OK\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace qtxfs::test
