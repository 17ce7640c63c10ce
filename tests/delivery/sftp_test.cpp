// SFTP through libssh against OpenSSH's sshd run by the test: host keys of each type checked
// against a stored fingerprint or known_hosts, client keys of each type and format, ssh-agent,
// the remote path rules, and one message for each way a connection can fail.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>

#include "delivery/ftp_client.h"
#include "delivery/sftp_upload.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"
#include "tests/delivery/connection_relay.h"
#include "tests/delivery/delivery_servers.h"
#include "tests/delivery/sftp_servers.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

const std::vector<std::string> kAllHostKeys{"ed25519", "ecdsa", "rsa"};

std::string Payload() {
    std::string bytes;
    for (int i = 0; i < 100000; ++i) bytes.push_back(static_cast<char>(i * 31 % 251));
    return bytes;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string Fingerprint(const std::filesystem::path& publicKey) {
    const std::string listed = test::RunCommand("ssh-keygen -lf " + test::ShellQuote(publicKey.string())).out;
    const auto start = listed.find("SHA256:");
    return start == std::string::npos ? std::string() : listed.substr(start, listed.find(' ', start) - start);
}

class SftpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the agent a test starts may take part.
        ::unsetenv("SSH_AUTH_SOCK");
        ASSERT_TRUE(server_.Start(kAllHostKeys)) << server_.ErrorOutput();
        ASSERT_TRUE(test::MakeSshKey(userKey_, "ed25519"));
        server_.Authorize(userKey_.string() + ".pub");
        test::WriteFile(local_, payload_);
    }

    SftpTarget Target(std::string hostKey, const std::string& knownHosts = "") const {
        SftpTarget target;
        target.server = "127.0.0.1";
        target.port = server_.Port();
        target.hostKey = std::move(hostKey);
        target.knownHostsFile = knownHosts.empty() ? (dir_ / "no_known_hosts").string() : knownHosts;
        target.timeLimitSeconds = 30;
        return target;
    }
    SshCredentials Login(const std::filesystem::path& key = {}, std::string passphrase = "") const {
        return {server_.User(), "", key.string(), std::move(passphrase)};
    }
    SftpOutcome Send(const SftpTarget& target, const SshCredentials& credentials, const std::string& name = "sub") {
        return SftpUpload(target, credentials, local_, "//" + name);
    }
    bool Arrived(const std::string& name) const {
        const auto path = server_.LoginDir() / name;
        return std::filesystem::exists(path) && test::ReadFile(path) == payload_;
    }

    test::TempDir dir_;
    test::OpenSshServer server_;
    std::filesystem::path userKey_ = dir_ / "user_key";
    std::string payload_ = Payload();
    std::filesystem::path local_ = dir_ / "data.bin.000001";
};

TEST_F(SftpServerTest, AStoredFingerprintOfAnyOfTheServersHostKeysIsAccepted) {
    for (const std::string& type : kAllHostKeys) {
        SCOPED_TRACE(type);
        const std::string fingerprint = server_.HostKeyFingerprint(type);
        ASSERT_FALSE(fingerprint.empty());
        // As stored, and as ssh-keygen prints it without the prefix.
        for (const std::string& stored : {fingerprint, fingerprint.substr(7)}) {
            const SftpOutcome outcome = Send(Target(stored), Login(userKey_), "by_" + type);
            EXPECT_TRUE(outcome.Ok()) << outcome.text;
            EXPECT_TRUE(Arrived("by_" + type));
            // Next time that type is asked for first, and still passes.
            SftpTarget again = Target(stored);
            again.preferredHostKeys = outcome.matchedHostKeys;
            EXPECT_TRUE(Send(again, Login(userKey_), "again").Ok());
        }
    }
}

TEST_F(SftpServerTest, AFingerprintMatchingNoneOfTheServersKeysIsRefusedWithoutSending) {
    test::TempDir other;
    ASSERT_TRUE(test::MakeSshKey(other / "k", "ed25519"));
    const std::string fingerprint = Fingerprint(other / "k.pub");
    ASSERT_FALSE(fingerprint.empty());
    const SftpOutcome outcome = Send(Target(fingerprint), Login(userKey_), "refused");
    EXPECT_EQ(outcome.failure, SftpFailure::HostKeyMismatch) << outcome.text;
    EXPECT_TRUE(Contains(outcome.text, "not the one stored in FTP_SSH_HOST_KEY")) << outcome.text;
    EXPECT_FALSE(std::filesystem::exists(server_.LoginDir() / "refused"));
}

TEST_F(SftpServerTest, KnownHostsDecidesWhenNoFingerprintIsStored) {
    const auto knownHosts = dir_ / "known_hosts";
    test::TempDir other;
    ASSERT_TRUE(test::MakeSshKey(other / "k", "ed25519"));
    std::string foreignLine = test::ReadFile(other / "k.pub");
    foreignLine = "[127.0.0.1]:" + std::to_string(server_.Port()) + " " +
                  foreignLine.substr(0, foreignLine.find(' ', foreignLine.find(' ') + 1)) + "\n";
    struct Case {
        const char* what;
        std::string lines;
        bool hashed;
        SftpFailure failure;
        std::string text;
    };
    const Case cases[] = {
        {"a plain entry", server_.KnownHostsLine("ed25519"), false, SftpFailure::None, ""},
        {"a hashed entry", server_.KnownHostsLine("ed25519"), true, SftpFailure::None, ""},
        {"only the ECDSA key, hashed", server_.KnownHostsLine("ecdsa"), true, SftpFailure::None, ""},
        {"only the RSA key", server_.KnownHostsLine("rsa"), false, SftpFailure::None, ""},
        {"no entry", "", false, SftpFailure::HostKeyUnknown, server_.HostKeyFingerprint("ed25519")},
        {"another ED25519 key", foreignLine, false, SftpFailure::HostKeyChanged, "CHANGED"},
        {"another ED25519 key, hashed", foreignLine, true, SftpFailure::HostKeyChanged, "CHANGED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::WriteFile(knownHosts, c.lines);
        if (c.hashed) {
            ASSERT_EQ(test::RunCommand("ssh-keygen -q -H -f " + test::ShellQuote(knownHosts.string())).exitCode, 0);
            ASSERT_FALSE(Contains(test::ReadFile(knownHosts), "127.0.0.1"));
        }
        std::filesystem::remove(server_.LoginDir() / "kh");
        const SftpOutcome outcome = Send(Target("", knownHosts.string()), Login(userKey_), "kh");
        EXPECT_EQ(outcome.failure, c.failure) << outcome.text;
        EXPECT_TRUE(Contains(outcome.text, c.text)) << outcome.text;
        EXPECT_EQ(Arrived("kh"), c.failure == SftpFailure::None);
        if (c.failure == SftpFailure::HostKeyUnknown) {
            EXPECT_EQ(outcome.offeredHostKey, server_.HostKeyFingerprint("ed25519"));
            EXPECT_TRUE(Contains(outcome.text, "ED25519")) << outcome.text;
            EXPECT_TRUE(Contains(outcome.text, "FTP_SSH_HOST_KEY")) << outcome.text;
        }
        // Only a key that differs from the one stored for its type is called a change.
        EXPECT_EQ(Contains(outcome.text, "CHANGED") || Contains(outcome.text, "changed"),
                  c.failure == SftpFailure::HostKeyChanged)
            << outcome.text;
    }
}

// Servers with fewer host key types: the one offered when nothing is stored is named with its
// type, and a stored fingerprint is found even when the server lacks some types.
TEST(SftpServerKeyTypes, EachServerIsReachedByItsStoredOrKnownKeyAndNamedWhenUnknown) {
    struct Case {
        std::vector<std::string> hostKeys;
        std::string offered;  // by default
        std::string stored;
        const char* offeredText;
        std::string lacking;  // a type the server has no key of
    };
    const Case cases[] = {
        {{"rsa"}, "rsa", "rsa", "RSA host key", "ed25519"},
        {{"ed25519", "rsa"}, "ed25519", "rsa", "ED25519 host key", "ecdsa"},
        {{"ecdsa"}, "ecdsa", "ecdsa", "ECDSA host key", "rsa"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hostKeys.size() == 1 ? c.hostKeys[0] : "ed25519 and rsa");
        test::TempDir dir;
        test::OpenSshServer server;
        ASSERT_TRUE(server.Start(c.hostKeys)) << server.ErrorOutput();
        const auto key = dir / "user_key";
        ASSERT_TRUE(test::MakeSshKey(key, "rsa"));
        server.Authorize(key.string() + ".pub");
        test::WriteFile(dir / "local", "bytes");
        const auto knownHosts = dir / "known_hosts";
        SftpTarget target;
        target.server = "127.0.0.1";
        target.port = server.Port();
        target.knownHostsFile = knownHosts.string();
        const SshCredentials login{server.User(), "", key.string(), ""};

        test::WriteFile(knownHosts, "");
        SftpOutcome outcome = SftpUpload(target, login, dir / "local", "//unknown");
        EXPECT_EQ(outcome.failure, SftpFailure::HostKeyUnknown) << outcome.text;
        EXPECT_TRUE(Contains(outcome.text, c.offeredText)) << outcome.text;
        EXPECT_EQ(outcome.offeredHostKey, server.HostKeyFingerprint(c.offered));

        // known_hosts names the server with a key of a type it does not have: that key did not
        // change, the server's keys are unknown.
        ASSERT_TRUE(test::MakeSshKey(dir / "other", c.lacking));
        const std::string other = test::ReadFile(dir / "other.pub");
        test::WriteFile(knownHosts, "[127.0.0.1]:" + std::to_string(server.Port()) + " " +
                                        other.substr(0, other.find(' ', other.find(' ') + 1)) + "\n");
        outcome = SftpUpload(target, login, dir / "local", "//other");
        EXPECT_EQ(outcome.failure, SftpFailure::HostKeyUnknown) << outcome.text;
        EXPECT_TRUE(Contains(outcome.text, c.offeredText)) << outcome.text;
        EXPECT_FALSE(Contains(outcome.text, "CHANGED") || Contains(outcome.text, "changed")) << outcome.text;

        test::WriteFile(knownHosts, server.KnownHostsLine(c.stored));
        outcome = SftpUpload(target, login, dir / "local", "//known");
        EXPECT_TRUE(outcome.Ok()) << outcome.text;

        target.hostKey = server.HostKeyFingerprint(c.stored);
        outcome = SftpUpload(target, login, dir / "local", "//stored");
        EXPECT_TRUE(outcome.Ok()) << outcome.text;
        EXPECT_EQ(test::ReadFile(server.LoginDir() / "stored"), "bytes");
    }
}

TEST_F(SftpServerTest, ClientKeysOfEveryTypeAndFormatLogIn) {
    struct Case {
        const char* type;
        const char* format;
        const char* passphrase;
    };
    // ED25519 keys exist in OpenSSH's format only; RSA keys sign with SHA-2, as this sshd demands.
    const Case cases[] = {
        {"ed25519", "", ""},
        {"ed25519", "", "open sesame"},
        {"ecdsa", "", ""},
        {"ecdsa", "PEM", ""},
        {"ecdsa", "PEM", "pässwörd"},
        {"ecdsa", "PKCS8", "pässwörd"},
        {"rsa", "", ""},
        {"rsa", "", "open sesame"},
        {"rsa", "PEM", ""},
        {"rsa", "PEM", "open sesame"},
        {"rsa", "PKCS8", ""},
        {"rsa", "PKCS8", "open sesame"},
    };
    const std::string hostKey = server_.HostKeyFingerprint("ed25519");
    for (const auto& c : cases) {
        const std::string name = std::string(c.type) + "_" + c.format + (*c.passphrase ? "_locked" : "");
        SCOPED_TRACE(name);
        const auto key = dir_ / name;
        ASSERT_TRUE(test::MakeSshKey(key, c.type, c.format, c.passphrase));
        server_.Authorize(key.string() + ".pub");
        const SftpOutcome outcome = Send(Target(hostKey), Login(key, c.passphrase), name);
        EXPECT_TRUE(outcome.Ok()) << outcome.text;
        EXPECT_TRUE(Arrived(name));
    }
}

TEST_F(SftpServerTest, WithoutAKeyFileTheKeysInSshAgentLogIn) {
    test::SshAgent agent;
    ASSERT_TRUE(agent.Start(dir_.Path()));
    const std::string hostKey = server_.HostKeyFingerprint("ed25519");

    // An agent whose keys the server does not know.
    const auto stranger = dir_ / "stranger";
    ASSERT_TRUE(test::MakeSshKey(stranger, "ecdsa"));
    ASSERT_TRUE(agent.Add(stranger));
    SftpOutcome outcome = Send(Target(hostKey), Login(), "by_agent");
    EXPECT_EQ(outcome.failure, SftpFailure::LoginRefused) << outcome.text;
    EXPECT_EQ(outcome.authFailure, SshAuthFailure::AgentRefused) << outcome.text;
    EXPECT_TRUE(Contains(outcome.text, "ssh-agent")) << outcome.text;

    // An RSA key the server knows, added unlocked (the agent signs with SHA-2).
    const auto known = dir_ / "agent_known";
    ASSERT_TRUE(test::MakeSshKey(known, "rsa"));
    server_.Authorize(known.string() + ".pub");
    ASSERT_TRUE(agent.Add(known));
    outcome = Send(Target(hostKey), Login(), "by_agent");
    EXPECT_TRUE(outcome.Ok()) << outcome.text;
    EXPECT_TRUE(Arrived("by_agent"));
}

// Through the FTP client, as a run uses it: every failure has its own words, a login the server
// refuses is marked as such, and no secret shows in the text.
TEST_F(SftpServerTest, EachLoginFailureHasItsOwnMessage) {
    test::OpenSshServer passwordServer;
    ASSERT_TRUE(passwordServer.Start({"ed25519"}, true)) << passwordServer.ErrorOutput();
    const auto locked = dir_ / "locked_key";
    ASSERT_TRUE(test::MakeSshKey(locked, "ed25519", "", "right passphrase"));
    server_.Authorize(locked.string() + ".pub");
    const auto unknown = dir_ / "unknown_key";
    ASSERT_TRUE(test::MakeSshKey(unknown, "rsa"));
    std::filesystem::create_directories(dir_ / "a_folder");
    struct Case {
        const char* what;
        bool passwordServer;
        std::string keyFile;
        std::u16string passphrase;
        std::u16string password;
        const char* text;
        bool loginRefused;
    };
    const Case cases[] = {
        {"key file missing", false, (dir_ / "nothing").string(), u"", u"", "does not exist", false},
        {"key file unreadable", false, (dir_ / "a_folder").string(), u"", u"", "cannot be read", false},
        {"public half given", false, locked.string() + ".pub", u"", u"", "holds no private key", false},
        {"passphrase needed", false, locked.string(), u"", u"", "set FTP_SSH_KEY_PASSPHRASE", false},
        {"passphrase wrong", false, locked.string(), u"wrong passphrase", u"", "is not its passphrase", false},
        {"key not accepted", false, unknown.string(), u"", u"", "did not accept the key", true},
        {"password refused", true, "", u"", u"wrong password", "refused the password", true},
        {"nothing to log in with", false, "", u"", u"", "wants a login", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::OpenSshServer& target = c.passwordServer ? passwordServer : server_;
        FtpClient client;
        client.SetServer(u"127.0.0.1");
        client.SetPort(target.Port());
        client.SetUser(FromUtf8(target.User()));
        client.SetPassword(c.password);
        client.SetSshKeyPassphrase(c.passphrase);
        client.SetSecurity({FtpProtocol::Sftp, "", "", target.HostKeyFingerprint("ed25519"), c.keyFile});
        ASSERT_TRUE(client.Open());
        EXPECT_FALSE(client.Upload(FromUtf8(local_.string()), u"//failed"));
        const std::string text = ToUtf8(client.TransferErrorText());
        EXPECT_TRUE(Contains(text, c.text)) << text;
        EXPECT_EQ(client.LoginRefused(), c.loginRefused) << text;
        EXPECT_FALSE(Contains(text, "wrong p")) << text;
        EXPECT_FALSE(Contains(text, "right passphrase")) << text;
        EXPECT_FALSE(Contains(text, "host key")) << text;
        client.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(server_.LoginDir() / "failed"));
}

// The connection test over SFTP: the folder exists and takes a probe file, which is gone again.
TEST_F(SftpServerTest, TheConnectionTestSaysWhetherTheRemoteFolderExistsAndTakesFiles) {
    std::filesystem::create_directories(server_.LoginDir() / "in");
    // Made by the test's user: open to the server's, which may be another.
    std::filesystem::permissions(server_.LoginDir() / "in", std::filesystem::perms::all);
    std::filesystem::create_directories(server_.LoginDir() / "locked");
    test::WriteFile(server_.LoginDir() / "taken", "a file, not a folder");
    std::filesystem::permissions(server_.LoginDir() / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec |
                                     std::filesystem::perms::group_read | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_read | std::filesystem::perms::others_exec);
    // The superuser writes into any folder: the read-only case holds only for an ordinary user.
    const bool readOnlyHolds = server_.User() != "root";
    struct Case {
        const char16_t* folder;
        RemoteFolderState state;
    };
    const Case cases[] = {
        {u"in", RemoteFolderState::Writable},
        {u"", RemoteFolderState::Writable},
        {u"~/in/", RemoteFolderState::Writable},
        {u"missing", RemoteFolderState::Missing},
        {u"taken", RemoteFolderState::Missing},
        {u"locked", readOnlyHolds ? RemoteFolderState::NotWritable : RemoteFolderState::Writable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.folder));
        FtpClient client;
        client.SetServer(u"127.0.0.1");
        client.SetPort(server_.Port());
        client.SetUser(FromUtf8(server_.User()));
        client.SetSecurity({FtpProtocol::Sftp, "", "", server_.HostKeyFingerprint("ed25519"), userKey_.string()});
        ASSERT_TRUE(client.Open());
        EXPECT_EQ(client.TestRemoteFolder(c.folder), c.state) << ToUtf8(client.TransferErrorText());
        client.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(server_.LoginDir() / "missing"));
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server_.LoginDir()))
        EXPECT_NE(entry.path().filename().string().rfind(".qtxfs-probe", 0), 0u) << entry.path();

    // An unknown host key stops the test before the folder, and is offered for the user to trust.
    FtpClient client;
    client.SetServer(u"127.0.0.1");
    client.SetPort(server_.Port());
    client.SetUser(FromUtf8(server_.User()));
    client.SetSecurity({FtpProtocol::Sftp, "", "", "", userKey_.string()});
    ASSERT_TRUE(client.Open());
    EXPECT_EQ(client.TestRemoteFolder(u"in"), RemoteFolderState::NotChecked);
    EXPECT_EQ(client.OfferedHostKey().rfind("SHA256:", 0), 0u) << ToUtf8(client.TransferErrorText());
    client.Close();
}

TEST_F(SftpServerTest, RemoteFoldersAreTakenFromTheLoginFolderAndCreatedLevelByLevel) {
    const std::string home = server_.LoginDir().string();
    struct Case {
        std::string remoteName;
        std::filesystem::path stored;
    };
    const Case cases[] = {
        {"//a", server_.LoginDir() / "a"},
        {"incoming/2026/run 1//b", server_.LoginDir() / "incoming/2026/run 1/b"},
        {"Übertrag/ñ//c", server_.LoginDir() / "Übertrag/ñ/c"},
        {"~/tilde//d", server_.LoginDir() / "tilde/d"},
        {"deep//er/x//e", server_.LoginDir() / "deep/er/x/e"},
        {"./dot/../dot2//f", server_.LoginDir() / "dot2/f"},
        {home + "/absolute/new//g", server_.LoginDir() / "absolute/new/g"},
    };
    const std::string hostKey = server_.HostKeyFingerprint("ed25519");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remoteName);
        const SftpOutcome outcome = SftpUpload(Target(hostKey), Login(userKey_), local_, c.remoteName);
        EXPECT_TRUE(outcome.Ok()) << outcome.text;
        EXPECT_TRUE(std::filesystem::exists(c.stored) && test::ReadFile(c.stored) == payload_);
    }

    // A folder that cannot be made names the path as the server was asked for it.
    test::WriteFile(server_.LoginDir() / "plainfile", "x");
    SftpOutcome blocked = SftpUpload(Target(hostKey), Login(userKey_), local_, "plainfile/sub//h");
    EXPECT_EQ(blocked.failure, SftpFailure::Remote);
    EXPECT_TRUE(Contains(blocked.text, "\"plainfile\" is a file, not a folder")) << blocked.text;
    std::filesystem::create_directories(server_.LoginDir() / "locked");
    std::filesystem::permissions(server_.LoginDir() / "locked", std::filesystem::perms(0555));
    blocked = SftpUpload(Target(hostKey), Login(userKey_), local_, "locked/sub//h");
    EXPECT_EQ(blocked.failure, SftpFailure::Remote);
    EXPECT_TRUE(Contains(blocked.text, "\"locked/sub\": permission denied")) << blocked.text;
}

TEST(SftpRemoteName, SplitsFolderAndNameWithoutDoubledSlashes) {
    struct Case {
        std::string_view remoteName;
        std::string folder, path;
    };
    const Case cases[] = {
        {"//x", "", "x"},
        {"///x", "/", "/x"},
        {"in//x", "in", "in/x"},
        {"/in//x", "/in", "/in/x"},
        {"/in///x", "/in", "/in/x"},
        {"a//b//x", "a/b", "a/b/x"},
        {"~//x", "", "x"},
        {"~/up//x", "up", "up/x"},
        {"/../in/./a//x", "/../in/./a", "/../in/./a/x"},
        {"x", "", "x"},
        {"in/x", "in", "in/x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remoteName);
        const SftpRemoteName name = SplitSftpRemoteName(c.remoteName);
        EXPECT_EQ(name.folder, c.folder);
        EXPECT_EQ(name.Path(), c.path);
        EXPECT_EQ(name.Path().find("//"), std::string::npos);
    }
}

// The command as a user runs it after following the README: a locked RSA key whose passphrase was
// given to qtxfs config, the fingerprint of the server's ECDSA key, and a folder that does not
// exist yet below the login folder.
TEST_F(SftpServerTest, SplitDeliversWithALockedKeyIntoNewFoldersBelowTheLoginFolder) {
    const auto key = dir_ / "locked_rsa";
    ASSERT_TRUE(test::MakeSshKey(key, "rsa", "", "s3cret phrase"));
    server_.Authorize(key.string() + ".pub");
    std::string bytes;
    for (int i = 0; bytes.size() < 50000; ++i) bytes += "row " + std::to_string(i) + "\n";
    test::WriteFile(dir_ / "in.bin", bytes);
    std::filesystem::create_directories(dir_ / "out");
    const std::string qtxfs =
        test::ShellQuote(test::QtxfsProgram()) + " --config " + test::ShellQuote((dir_ / "q.cfg").string()) + " ";
    const std::pair<std::string, std::string> values[] = {
        {"FTP_REMOTE_SERVER", "127.0.0.1"}, {"FTP_PORT_NO", std::to_string(server_.Port())},
        {"FTP_LOGIN_ID", server_.User()},   {"FTP_REMOTE_PATH", "incoming/2026/run 1"},
        {"FTP_PROTOCOL", "sftp"},           {"FTP_SSH_HOST_KEY", server_.HostKeyFingerprint("ecdsa")},
        {"FTP_SSH_KEY_FILE", key.string()},
    };
    for (const auto& [name, value] : values)
        ASSERT_EQ(test::RunCommand(qtxfs + "config set " + name + " " + test::ShellQuote(value)).exitCode, 0) << name;
    const std::string split = qtxfs + "split " + test::ShellQuote((dir_ / "in.bin").string()) + " -o " +
                              test::ShellQuote((dir_ / "out").string()) + " --bytes 20000 --quiet --ftp";
    struct Case {
        const char* passphrase;
        bool delivered;
    };
    for (const Case& c : {Case{"wrong phrase", false}, Case{"s3cret phrase", true}}) {
        SCOPED_TRACE(c.passphrase);
        ASSERT_EQ(test::RunCommand("printf '%s\\n' " + test::ShellQuote(c.passphrase) + " | " + qtxfs +
                                   "config set FTP_SSH_KEY_PASSPHRASE")
                      .exitCode,
                  0);
        const auto r = test::RunCommand(split);
        EXPECT_EQ(r.exitCode, c.delivered ? 0 : 3) << r.err;
        EXPECT_EQ(Contains(r.err, "is not its passphrase"), !c.delivered) << r.err;
        EXPECT_FALSE(Contains(r.err + r.out, c.passphrase)) << r.err;
        const auto folder = server_.LoginDir() / "incoming/2026/run 1";
        EXPECT_EQ(std::filesystem::exists(folder / "in.bin.000003"), c.delivered);
        if (c.delivered) {
            EXPECT_TRUE(test::ReadFile(folder / "in.bin.000002") == bytes.substr(20000, 20000));
        }
    }
    const std::string list = test::RunCommand(qtxfs + "config list").out;
    EXPECT_FALSE(Contains(list, "s3cret")) << list;
    // The file is UTF-16.
    EXPECT_FALSE(Contains(test::ReadFile(dir_ / "q.cfg"), std::string("s\0003\0c\0r", 7))) << "stored in clear";
}

TEST_F(SftpServerTest, FilesOfEverySizeAroundTheWriteBlocksArriveWhole) {
    // The upload writes in blocks of 32 KiB or 255 KiB: sizes on, just under and just past both.
    const std::size_t sizes[] = {0, 1, 32 * 1024, 255 * 1024 - 1, 255 * 1024, 255 * 1024 + 1, 3 * 255 * 1024 + 4097};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 % 253 + i / 4093);
        const auto local = dir_ / ("sized" + std::to_string(size));
        test::WriteFile(local, bytes);
        const std::string name = "sized" + std::to_string(size);
        const SftpOutcome outcome =
            SftpUpload(Target(server_.HostKeyFingerprint("ed25519")), Login(userKey_), local, "//" + name);
        EXPECT_EQ(outcome.failure, SftpFailure::None) << outcome.text;
        EXPECT_TRUE(test::ReadFile(server_.LoginDir() / name) == bytes);
    }
}

TEST_F(SftpServerTest, ACancelDuringTheTransferStopsIt) {
    const auto big = dir_ / "big";
    test::WriteSparseFile(big, 512ull << 20);
    RunControl control;
    SftpTarget target = Target(server_.HostKeyFingerprint("ed25519"));
    target.control = &control;
    SftpOutcome outcome;
    std::thread worker([&] { outcome = SftpUpload(target, Login(userKey_), big, "//big"); });
    // The data goes to a temporary name until it is complete.
    const auto remote = server_.LoginDir() / "big.part";
    std::error_code error;
    for (int i = 0;
         i < 600 && !(std::filesystem::exists(remote, error) && std::filesystem::file_size(remote, error) > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    control.Cancel();
    worker.join();
    EXPECT_EQ(outcome.failure, SftpFailure::Cancelled) << outcome.text;
    EXPECT_EQ(outcome.text, "Cancelled.");
    EXPECT_FALSE(std::filesystem::exists(server_.LoginDir() / "big"));
}

// The uploads of one client between Open and Close share one SSH session; each file goes to
// a temporary name and is renamed at the end, replacing an older copy.
TEST_F(SftpServerTest, UploadsShareOneSessionAndReplaceOlderCopies) {
    test::ConnectionRelay relay;
    ASSERT_TRUE(relay.Start(server_.Port(), dir_ / "connections")) << relay.ErrorOutput();
    FtpClient client;
    client.SetServer(u"127.0.0.1");
    client.SetPort(relay.Port());
    client.SetUser(FromUtf8(server_.User()));
    client.SetSecurity({FtpProtocol::Sftp, "", "", server_.HostKeyFingerprint("ed25519"), userKey_.string()});
    ASSERT_TRUE(client.Open());
    const std::pair<const char*, std::string> uploads[] = {
        {"run/data.bin.000001", "first"}, {"run/data.bin.000002", payload_}, {"run/data.bin.000001", "second"}};
    for (const auto& [remote, bytes] : uploads) {
        SCOPED_TRACE(remote);
        test::WriteFile(local_, bytes);
        EXPECT_TRUE(client.Upload(FromUtf8(local_.string()), FromUtf8(remote))) << ToUtf8(client.TransferErrorText());
        EXPECT_EQ(client.LastFailureKind(), FailureKind::None);
    }
    client.Close();
    EXPECT_EQ(test::ReadFile(server_.LoginDir() / "run" / "data.bin.000001"), "second");
    EXPECT_TRUE(test::ReadFile(server_.LoginDir() / "run" / "data.bin.000002") == payload_);
    EXPECT_FALSE(std::filesystem::exists(server_.LoginDir() / "run" / "data.bin.000001.part"));
    EXPECT_EQ(relay.Connections(), 1);
}

// A session broken off in the middle of a file leaves nothing under the file's name; the
// temporary file is removed over a new session, and the next upload connects again.
TEST_F(SftpServerTest, ATransferBrokenOffLeavesNoFileUnderItsNameAndTheNextOneConnectsAgain) {
    test::ConnectionRelay relay;
    ASSERT_TRUE(relay.Start(server_.Port(), dir_ / "connections", {"--cut-after", "1000000"})) << relay.ErrorOutput();
    std::string bytes;
    for (std::uint64_t i = 0; bytes.size() < (4u << 20); ++i) bytes += std::to_string(i * 7919) + "\n";
    test::WriteFile(local_, bytes);
    FtpClient client;
    client.SetServer(u"127.0.0.1");
    client.SetPort(relay.Port());
    client.SetUser(FromUtf8(server_.User()));
    client.SetSecurity({FtpProtocol::Sftp, "", "", server_.HostKeyFingerprint("ed25519"), userKey_.string()});
    ASSERT_TRUE(client.Open());
    const auto landed = server_.LoginDir() / "data.bin.000001";
    EXPECT_FALSE(client.Upload(FromUtf8(local_.string()), u"data.bin.000001"));
    EXPECT_EQ(client.LastFailureKind(), FailureKind::Transient) << ToUtf8(client.TransferErrorText());
    EXPECT_TRUE(Contains(ToUtf8(client.TransferErrorText()),
                         "(uploading data.bin.000001 to 127.0.0.1:" + std::to_string(relay.Port()) + ")"))
        << ToUtf8(client.TransferErrorText());
    EXPECT_FALSE(std::filesystem::exists(landed));
    EXPECT_FALSE(std::filesystem::exists(server_.LoginDir() / "data.bin.000001.part"));
    EXPECT_TRUE(client.Upload(FromUtf8(local_.string()), u"data.bin.000001")) << ToUtf8(client.TransferErrorText());
    client.Close();
    EXPECT_TRUE(std::filesystem::exists(landed) && test::ReadFile(landed) == bytes);
}

// How the failures of an SFTP connection are taken: a server that is down or a refused login
// before anything is sent, a refused file afterwards.
TEST_F(SftpServerTest, EachFailureIsClassifiedAndNamedWithServerAndPort) {
    const auto stranger = dir_ / "stranger_key";
    ASSERT_TRUE(test::MakeSshKey(stranger, "ed25519"));
    std::filesystem::create_directories(server_.LoginDir() / "locked");
    std::filesystem::permissions(server_.LoginDir() / "locked",
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    struct Case {
        const char* what;
        bool serverDown;
        std::filesystem::path key;
        const char* remote;
        FailureKind kind;
        std::string step;  // "PORT" stands for the port connected to
    };
    const Case cases[] = {
        {"server down", true, userKey_, "sub", FailureKind::Unreachable, "(connecting to 127.0.0.1:PORT)"},
        {"login refused", false, stranger, "sub", FailureKind::LoginRefused, "(connecting to 127.0.0.1:PORT)"},
        {"file refused", false, userKey_, "locked/sub", FailureKind::Permanent, "(uploading sub to 127.0.0.1:PORT)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int port = c.serverDown ? test::UnusedPort() : server_.Port();
        FtpClient client;
        client.SetServer(u"127.0.0.1");
        client.SetPort(port);
        client.SetUser(FromUtf8(server_.User()));
        client.SetSecurity({FtpProtocol::Sftp, "", "", server_.HostKeyFingerprint("ed25519"), c.key.string()});
        ASSERT_TRUE(client.Open());
        EXPECT_FALSE(client.Upload(FromUtf8(local_.string()), FromUtf8(c.remote)));
        EXPECT_EQ(client.LastFailureKind(), c.kind) << ToUtf8(client.TransferErrorText());
        std::string step = c.step;
        step.replace(step.find("PORT"), 4, std::to_string(port));
        EXPECT_TRUE(Contains(ToUtf8(client.TransferErrorText()), step)) << ToUtf8(client.TransferErrorText());
        client.Close();
    }
    EXPECT_FALSE(std::filesystem::exists(server_.LoginDir() / "sub"));
}

TEST(SftpCancel, AConnectionWaitingForTheServerStopsOnCancel) {
    test::TempDir dir;
    test::WriteFile(dir / "sub", "bytes");
    test::SilentServer server;
    ASSERT_NE(server.Port(), 0);
    RunControl control;
    FtpClient client;
    client.SetServer(u"127.0.0.1");
    client.SetPort(server.Port());
    client.SetSecurity({FtpProtocol::Sftp, "", "", "", ""});
    client.SetRunControl(&control);
    ASSERT_TRUE(client.Open());
    bool uploaded = true;
    std::thread worker([&] { uploaded = client.Upload(FromUtf8((dir / "sub").string()), u"//sub"); });
    const bool connected = server.WaitForClient();
    control.Cancel();
    worker.join();
    ASSERT_TRUE(connected);
    EXPECT_FALSE(uploaded);
    EXPECT_TRUE(Contains(ToUtf8(client.TransferErrorText()), "Cancelled")) << ToUtf8(client.TransferErrorText());
    client.Close();
}

}  // namespace
}  // namespace qtxfs
