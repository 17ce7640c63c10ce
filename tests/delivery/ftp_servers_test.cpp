// Uploads over FTP, explicit TLS and implicit TLS to two server implementations, vsftpd (Debian)
// and ftp-srv (npm), run on 127.0.0.1 by the tests: folders made on the way, relative, absolute
// and empty remote paths, several sub-files in a row.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include <stdlib.h>

#include "delivery/ftp_client.h"
#include "platform/text_conversion.h"
#include "tests/delivery/connection_relay.h"
#include "tests/delivery/delivery_servers.h"
#include "tests/delivery/secure_servers.h"
#include "tests/delivery/server_process.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

using test::FtpTls;

enum class Implementation { Vsftpd, FtpSrv };

// Either server behind one face: where its root and its login folder are, and how to log in.
class AnyFtpServer {
public:
    bool Start(Implementation implementation, const std::filesystem::path& dir, FtpTls tls,
               const test::TestCertificates& certificates) {
        implementation_ = implementation;
        if (implementation == Implementation::Vsftpd) return vsftpd_.Start(dir, tls, &certificates);
        return ftpSrv_.Start(dir, tls, &certificates);
    }
    int Port() const { return vsftpd() ? vsftpd_.Port() : ftpSrv_.Port(); }
    std::string User() const { return vsftpd() ? "anonymous" : ftpSrv_.User(); }
    std::string Password() const { return vsftpd() ? "x" : ftpSrv_.Password(); }
    std::filesystem::path Root() const { return vsftpd() ? vsftpd_.Root() : ftpSrv_.Root(); }
    // The anonymous user of vsftpd starts at the root, where it may not write.
    std::filesystem::path LoginFolder() const { return vsftpd() ? vsftpd_.Root() : ftpSrv_.LoginFolder(); }
    bool LoginFolderWritable() const { return !vsftpd(); }
    std::string ErrorOutput() const { return vsftpd() ? vsftpd_.ErrorOutput() : ftpSrv_.ErrorOutput(); }

private:
    bool vsftpd() const { return implementation_ == Implementation::Vsftpd; }

    Implementation implementation_ = Implementation::Vsftpd;
    test::VsftpdServer vsftpd_;
    test::FtpSrvServer ftpSrv_;
};

struct ServerChoice {
    Implementation implementation;
    FtpTls tls;
};

std::string ChoiceName(const ::testing::TestParamInfo<ServerChoice>& info) {
    const char* tls[] = {"Plain", "ExplicitTls", "ImplicitTls"};
    return std::string(info.param.implementation == Implementation::Vsftpd ? "Vsftpd" : "FtpSrv") +
           tls[static_cast<int>(info.param.tls)];
}

FtpProtocol ProtocolFor(FtpTls tls) {
    switch (tls) {
        case FtpTls::Explicit: return FtpProtocol::FtpExplicitTls;
        case FtpTls::Implicit: return FtpProtocol::FtpImplicitTls;
        case FtpTls::None: break;
    }
    return FtpProtocol::Ftp;
}

std::string Payload(int seed, int size = 150000) {
    std::string bytes;
    for (int i = 0; i < size; ++i) bytes.push_back(static_cast<char>((i * 37 + seed) % 251));
    return bytes;
}

// The files under a folder whose names end in ".part", relative to it.
std::vector<std::string> PartFiles(const std::filesystem::path& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".part") found.push_back(entry.path().lexically_relative(folder).string());
    return found;
}

class FtpServersTest : public ::testing::TestWithParam<ServerChoice> {
protected:
    void SetUp() override {
        ASSERT_TRUE(certificates_.Make(dir_.Path())) << "openssl could not make the certificates";
        ASSERT_TRUE(server_.Start(GetParam().implementation, dir_ / "server", GetParam().tls, certificates_))
            << server_.ErrorOutput();
    }

    std::unique_ptr<FtpClient> OpenClient(int port = 0) {
        auto client = std::make_unique<FtpClient>();
        client->SetServer(u"127.0.0.1");
        client->SetPort(port ? port : server_.Port());
        client->SetUser(FromUtf8(server_.User()));
        client->SetPassword(FromUtf8(server_.Password()));
        client->SetSecurity({ProtocolFor(GetParam().tls), certificates_.caFile.string(), "", "", ""});
        if (!client->Open()) return nullptr;
        return client;
    }

    test::TempDir dir_;
    test::TestCertificates certificates_;
    AnyFtpServer server_;
};

// One client uploads every sub-file of a run: missing folders are
// made level by level (spaces and non-ASCII names too), a relative path starts at the login
// folder, an empty one is the login folder and an absolute one starts at the root.
TEST_P(FtpServersTest, EverySubFileLandsWhereItsPathSays) {
    struct Case {
        const char* remote;
        bool fromRoot;
        const char* landing;  // under the root or the login folder
    };
    std::vector<Case> cases = {
        {"in/2026/run 1/data.csv.000001", false, "in/2026/run 1/data.csv.000001"},
        {"in/2026/run 1/data.csv.000002", false, "in/2026/run 1/data.csv.000002"},
        {"in/\xc3\xbc"
         "ber/\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf/data.csv.000003",
         false,
         "in/\xc3\xbc"
         "ber/\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf/data.csv.000003"},
        {"/in/top level/data.csv.000004", true, "in/top level/data.csv.000004"},
        {"in/data.csv.000005", false, "in/data.csv.000005"},
    };
    if (server_.LoginFolderWritable()) cases.push_back({"data.csv.000006", false, "data.csv.000006"});
    auto client = OpenClient();
    ASSERT_NE(client, nullptr);
    int seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        const std::string payload = Payload(++seed);
        const auto local = dir_ / ("local" + std::to_string(seed));
        test::WriteFile(local, payload);
        EXPECT_TRUE(client->Upload(FromUtf8(local.string()), FromUtf8(c.remote)))
            << ToUtf8(client->TransferErrorText()) << "\n"
            << server_.ErrorOutput();
        const auto landed = (c.fromRoot ? server_.Root() : server_.LoginFolder()) / c.landing;
        EXPECT_TRUE(std::filesystem::exists(landed) && test::ReadFile(landed) == payload) << landed;
    }
    client->Close();
}

// One client uploads a run's files over one control connection, each under a temporary name
// renamed at the end, and a file sent again replaces the older copy.
TEST_P(FtpServersTest, UploadsShareOneConnectionAndReplaceOlderCopies) {
    test::ConnectionRelay relay;
    ASSERT_TRUE(relay.Start(server_.Port(), dir_ / "connections")) << relay.ErrorOutput();
    auto client = OpenClient(relay.Port());
    ASSERT_NE(client, nullptr);
    const std::pair<const char*, int> uploads[] = {
        {"in/run/data.csv.000001", 1}, {"in/run/data.csv.000002", 2}, {"in/run/data.csv.000001", 3}};
    // ftp-srv may answer AUTH TLS before it is ready for the handshake, and the client then logs in
    // on a new connection: what counts is that no upload after the first opens one.
    int connectionsAfterFirst = 0;
    for (const auto& [remote, seed] : uploads) {
        SCOPED_TRACE(remote);
        const auto local = dir_ / "local";
        test::WriteFile(local, Payload(seed));
        EXPECT_TRUE(client->Upload(FromUtf8(local.string()), FromUtf8(remote)))
            << ToUtf8(client->TransferErrorText()) << "\n"
            << server_.ErrorOutput();
        EXPECT_EQ(client->LastFailureKind(), FailureKind::None);
        if (connectionsAfterFirst == 0) connectionsAfterFirst = relay.Connections();
    }
    client->Close();
    const auto folder = server_.LoginFolder() / "in" / "run";
    EXPECT_TRUE(test::ReadFile(folder / "data.csv.000001") == Payload(3));
    EXPECT_TRUE(test::ReadFile(folder / "data.csv.000002") == Payload(2));
    EXPECT_EQ(PartFiles(server_.LoginFolder()), std::vector<std::string>{});
    // vsftpd over TLS takes each TLS session ticket once, so there each upload after the first
    // needs a connection of its own (the client finds that out at the second upload).
    const bool ticketPerConnection =
        GetParam().implementation == Implementation::Vsftpd && GetParam().tls != FtpTls::None;
    if (!ticketPerConnection) {
        EXPECT_EQ(relay.Connections(), connectionsAfterFirst);
        const bool handshakeRace =
            GetParam().implementation == Implementation::FtpSrv && GetParam().tls == FtpTls::Explicit;
        if (!handshakeRace) {
            EXPECT_EQ(relay.Connections(), 1);
        }
    }
}

// A folder that can be neither entered nor made is named in the error, as the server was asked
// for it, and nothing is stored.
TEST_P(FtpServersTest, AFolderThatCannotBeMadeIsNamed) {
    std::filesystem::create_directories(server_.LoginFolder() / "in");
    test::WriteFile(server_.LoginFolder() / "in" / "taken", "a file, not a folder");
    const auto local = dir_ / "local";
    test::WriteFile(local, "bytes");
    auto client = OpenClient();
    ASSERT_NE(client, nullptr);
    EXPECT_FALSE(client->Upload(FromUtf8(local.string()), u"in/taken/sub/data.csv.000001"));
    const std::string error = ToUtf8(client->TransferErrorText());
    EXPECT_NE(error.find("The folder \"in/taken/sub\" could not be entered or made"), std::string::npos) << error;
    client->Close();
    EXPECT_FALSE(std::filesystem::exists(server_.LoginFolder() / "in" / "taken" / "sub"));
}

// The connection test enters the uploads' folder without making it and stores and removes a
// probe there: a writable folder, a missing one, a file in a folder's place and, on vsftpd, the
// anonymous login folder it will not let anyone write to, each get their own answer.
TEST_P(FtpServersTest, TheConnectionTestSaysWhetherTheRemoteFolderExistsAndTakesFiles) {
    std::filesystem::create_directories(server_.LoginFolder() / "in");
    test::WriteFile(server_.LoginFolder() / "in" / "taken", "a file, not a folder");
    struct Case {
        const char16_t* folder;
        RemoteFolderState state;
    };
    const Case cases[] = {
        {u"in", RemoteFolderState::Writable},
        {u"in/", RemoteFolderState::Writable},
        {u"", server_.LoginFolderWritable() ? RemoteFolderState::Writable : RemoteFolderState::NotWritable},
        {u"missing", RemoteFolderState::Missing},
        {u"in/taken", RemoteFolderState::Missing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(ToUtf8(c.folder));
        auto client = OpenClient();
        ASSERT_NE(client, nullptr);
        EXPECT_EQ(client->TestRemoteFolder(c.folder), c.state) << ToUtf8(client->TransferErrorText());
        client->Close();
    }
    EXPECT_FALSE(std::filesystem::exists(server_.LoginFolder() / "missing")) << "the test makes no folder";
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(server_.Root()))
        if (entry.path().filename().string().rfind(".qtxfs-probe", 0) == 0) left.push_back(entry.path().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

// A refused login is a failed connection, not a missing folder.
TEST_P(FtpServersTest, TheFolderTestReportsARefusedLoginAsSuch) {
    auto client = OpenClient();
    ASSERT_NE(client, nullptr);
    client->SetUser(u"nobody-here");
    client->SetPassword(u"wrong");
    EXPECT_EQ(client->TestRemoteFolder(u"in"), RemoteFolderState::NotChecked);
    EXPECT_FALSE(ToUtf8(client->TransferErrorText()).empty());
    client->Close();
}

// The commands vsftpd received: a relative path never starts with "CWD /", an absolute one
// does, and "." and ".." reach the server as given, where a link makes "link/.." another folder
// than the one the path reads as.
TEST(FtpPathCommands, TheServerGetsThePathAsGiven) {
    const test::TempDir dir;
    test::VsftpdServer server;
    ASSERT_TRUE(server.Start(dir / "server", FtpTls::None, nullptr)) << server.ErrorOutput();
    std::filesystem::create_directories(server.Root() / "elsewhere" / "deep");
    std::filesystem::permissions(server.Root() / "elsewhere", std::filesystem::perms::all);
    std::filesystem::create_symlink("../elsewhere/deep", server.UploadDir() / "link");
    const auto local = dir / "local";
    test::WriteFile(local, "bytes");
    struct Case {
        const char* remote;
        const char* commands;  // in the order sent, up to the rename
        const char* landing;   // under the root
    };
    const Case cases[] = {
        {"in/relative", "CWD in|STOR relative.part|RNFR relative.part|RNTO relative", "in/relative"},
        {"/in/absolute", "CWD /|CWD in|STOR absolute.part|RNFR absolute.part|RNTO absolute", "in/absolute"},
        {"in/./dot", "CWD in|CWD .|STOR dot.part|RNFR dot.part|RNTO dot", "in/dot"},
        {"in/link/../made/dots",
         "CWD in|CWD link|CWD ..|CWD made|MKD made|CWD made|STOR dots.part|RNFR dots.part|RNTO dots",
         "elsewhere/made/dots"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remote);
        const std::size_t logged = server.ProtocolLog().size();
        FtpClient client;
        client.SetServer(u"127.0.0.1");
        client.SetPort(server.Port());
        client.SetUser(u"anonymous");
        client.SetPassword(u"x");
        ASSERT_TRUE(client.Open());
        EXPECT_TRUE(client.Upload(FromUtf8(local.string()), FromUtf8(c.remote))) << ToUtf8(client.TransferErrorText());
        client.Close();
        std::string sent;
        const std::string log = server.ProtocolLog().substr(logged);
        for (std::size_t at = log.find("FTP command: "); at != std::string::npos;
             at = log.find("FTP command: ", at + 1)) {
            const std::size_t start = log.find(", \"", at) + 3;
            const std::string command = log.substr(start, log.find('"', start) - start);
            if (command.rfind("CWD", 0) == 0 || command.rfind("MKD", 0) == 0 || command.rfind("STOR", 0) == 0 ||
                command.rfind("RN", 0) == 0)
                sent += (sent.empty() ? "" : "|") + command;
        }
        EXPECT_EQ(sent, c.commands);
        EXPECT_TRUE(std::filesystem::exists(server.Root() / c.landing)) << c.landing;
    }
}

// A server that speaks nothing older than TLS 1.3 takes every sub-file, in both TLS forms.
TEST(FtpTls13, AServerWithTls13OnlyTakesEverySubFile) {
    const test::TempDir dir;
    test::TestCertificates certificates;
    ASSERT_TRUE(certificates.Make(dir.Path()));
    for (const FtpTls tls : {FtpTls::Explicit, FtpTls::Implicit}) {
        SCOPED_TRACE(static_cast<int>(tls));
        test::FtpSrvServer server;
        ASSERT_TRUE(server.Start(dir / ("server" + std::to_string(static_cast<int>(tls))), tls, &certificates, true))
            << server.ErrorOutput();
        for (int n = 1; n <= 3; ++n) {
            const std::string payload = Payload(n);
            const auto local = dir / "local";
            test::WriteFile(local, payload);
            FtpClient client;
            client.SetServer(u"127.0.0.1");
            client.SetPort(server.Port());
            client.SetUser(FromUtf8(server.User()));
            client.SetPassword(FromUtf8(server.Password()));
            client.SetSecurity({ProtocolFor(tls), certificates.caFile.string(), "", "", ""});
            ASSERT_TRUE(client.Open());
            const std::string name = "data.csv.00000" + std::to_string(n);
            EXPECT_TRUE(client.Upload(FromUtf8(local.string()), FromUtf8("in/" + name)))
                << ToUtf8(client.TransferErrorText()) << "\n"
                << server.ErrorOutput();
            client.Close();
            EXPECT_TRUE(test::ReadFile(server.LoginFolder() / "in" / name) == payload) << name;
        }
    }
}

// A server that answers the TLS hello in clear text right after agreeing to AUTH TLS: the client
// connects again, a bounded number of times, and sends nothing but AUTH in clear on any try.
TEST(FtpTlsHandshakeRace, AHelloAnsweredInClearIsTriedAgainOnANewConnection) {
    const test::TempDir dir;
    test::TestCertificates certificates;
    ASSERT_TRUE(certificates.Make(dir.Path()));
    test::VsftpdServer server;
    ASSERT_TRUE(server.Start(dir / "server", FtpTls::Explicit, &certificates)) << server.ErrorOutput();
    const auto local = dir / "local";
    test::WriteFile(local, Payload(1));
    struct Case {
        int spoiled;  // connections whose hello is answered in clear
        bool delivered;
    };
    const Case cases[] = {{1, true}, {2, true}, {3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spoiled);
        const auto clearLog = dir / ("clear" + std::to_string(c.spoiled));
        test::ServerProcess proxy;
        ASSERT_TRUE(proxy.Start(
            test::PythonServer("tests/support/ftp_tls_race_proxy.py",
                               {std::to_string(server.Port()), std::to_string(c.spoiled), clearLog.string()})))
            << proxy.ErrorOutput();
        FtpClient client;
        client.SetServer(u"127.0.0.1");
        client.SetPort(proxy.Port());
        client.SetUser(u"anonymous");
        client.SetPassword(u"secret");
        client.SetSecurity({FtpProtocol::FtpExplicitTls, certificates.caFile.string(), "", "", ""});
        ASSERT_TRUE(client.Open());
        const std::string name = "race" + std::to_string(c.spoiled);
        EXPECT_EQ(client.Upload(FromUtf8(local.string()), FromUtf8("in/" + name)), c.delivered)
            << ToUtf8(client.TransferErrorText());
        if (!c.delivered) {
            EXPECT_NE(ToUtf8(client.TransferErrorText()).find("wrong version number"), std::string::npos)
                << ToUtf8(client.TransferErrorText());
        }
        client.Close();
        EXPECT_EQ(std::filesystem::exists(server.UploadDir() / name), c.delivered);
        // Each try sent AUTH in clear and nothing else (vsftpd agrees to libcurl's first form).
        const std::string clear = test::ReadFile(clearLog);
        std::string expected;
        for (int i = 0; i < std::min(c.spoiled + 1, 3); ++i) expected += "AUTH SSL\r\n";
        EXPECT_EQ(clear, expected);
    }
}

// A server that refuses to rename a file onto an existing one gets the older copy removed first.
TEST(FtpRename, AServerThatRenamesOntoNoFileGetsTheOlderCopyRemovedFirst) {
    const test::TempDir dir;
    ::setenv("QTXFS_FTP_SRV_NO_REPLACE", "1", 1);
    test::FtpSrvServer server;
    const bool started = server.Start(dir / "server", FtpTls::None, nullptr);
    ::unsetenv("QTXFS_FTP_SRV_NO_REPLACE");
    ASSERT_TRUE(started) << server.ErrorOutput();
    FtpClient client;
    client.SetServer(u"127.0.0.1");
    client.SetPort(server.Port());
    client.SetUser(FromUtf8(server.User()));
    client.SetPassword(FromUtf8(server.Password()));
    ASSERT_TRUE(client.Open());
    for (int seed = 1; seed <= 2; ++seed) {
        const auto local = dir / "local";
        test::WriteFile(local, Payload(seed));
        EXPECT_TRUE(client.Upload(FromUtf8(local.string()), u"in/data.csv.000001"))
            << ToUtf8(client.TransferErrorText());
    }
    client.Close();
    EXPECT_TRUE(test::ReadFile(server.LoginFolder() / "in" / "data.csv.000001") == Payload(2));
    EXPECT_EQ(PartFiles(server.LoginFolder()), std::vector<std::string>{});
}

// A transfer broken off in the middle leaves nothing under the final name, the temporary file
// is removed over a new connection, and the next upload of the same client connects again.
TEST(FtpCutOff, ATransferBrokenOffLeavesNoFileUnderItsNameAndTheNextOneConnectsAgain) {
    const test::TempDir dir;
    for (const Implementation implementation : {Implementation::Vsftpd, Implementation::FtpSrv}) {
        SCOPED_TRACE(implementation == Implementation::Vsftpd ? "vsftpd" : "ftp-srv");
        const auto base = dir / (implementation == Implementation::Vsftpd ? "vsftpd" : "ftp-srv");
        test::TestCertificates unused;
        AnyFtpServer server;
        ASSERT_TRUE(server.Start(implementation, base / "server", FtpTls::None, unused)) << server.ErrorOutput();
        test::ConnectionRelay relay;
        ASSERT_TRUE(relay.Start(server.Port(), base / "connections", {"--ftp", "--cut-after", "300000"}))
            << relay.ErrorOutput();
        FtpClient client;
        client.SetServer(u"127.0.0.1");
        client.SetPort(relay.Port());
        client.SetUser(FromUtf8(server.User()));
        client.SetPassword(FromUtf8(server.Password()));
        ASSERT_TRUE(client.Open());
        const auto local = base / "local";
        test::WriteFile(local, Payload(1, 4 << 20));
        const auto landed = server.LoginFolder() / "in" / "data.csv.000001";
        EXPECT_FALSE(client.Upload(FromUtf8(local.string()), u"in/data.csv.000001"));
        EXPECT_EQ(client.LastFailureKind(), FailureKind::Transient) << ToUtf8(client.TransferErrorText());
        EXPECT_NE(ToUtf8(client.TransferErrorText()).find("127.0.0.1:" + std::to_string(relay.Port())),
                  std::string::npos)
            << ToUtf8(client.TransferErrorText());
        EXPECT_FALSE(std::filesystem::exists(landed));
        EXPECT_EQ(PartFiles(server.LoginFolder()), std::vector<std::string>{});
        const int before = relay.Connections();
        EXPECT_TRUE(client.Upload(FromUtf8(local.string()), u"in/data.csv.000001"))
            << ToUtf8(client.TransferErrorText());
        EXPECT_EQ(relay.Connections(), before + 1);
        EXPECT_TRUE(std::filesystem::exists(landed) && test::ReadFile(landed) == Payload(1, 4 << 20));
        client.Close();
    }
}

// What each kind of failure is taken for, and how it is named: the server's reply or the
// system's words, with the server, the port and the step.
TEST(FtpFailureKinds, EachFailureIsClassifiedAndNamedWithServerPortAndStep) {
    const test::TempDir dir;
    test::FtpSrvServer server;
    ASSERT_TRUE(server.Start(dir / "server", FtpTls::None, nullptr)) << server.ErrorOutput();
    const auto local = dir / "d.000003";
    test::WriteFile(local, Payload(3));
    struct Case {
        const char* what;
        std::vector<std::string> relayOptions;  // empty: straight to the server
        bool serverDown;
        std::string password;
        FailureKind kind;
        std::string text;  // "PORT" stands for the port connected to
        bool delivered;
    };
    const std::string stored = " (storing d.000003 on 127.0.0.1:PORT)";
    const Case cases[] = {
        {"server down",
         {},
         true,
         server.Password(),
         FailureKind::Unreachable,
         "connecting to 127.0.0.1:PORT: connection refused",
         false},
        {"login refused", {}, false, "wrong password", FailureKind::LoginRefused, "530", false},
        {"storage exceeded",
         {"--ftp", "--refuse", "STOR", "552", "Exceeded storage allocation."},
         false,
         server.Password(),
         FailureKind::Permanent,
         "552 Exceeded storage allocation." + stored,
         false},
        {"no space for now",
         {"--ftp", "--refuse", "STOR", "452", "Insufficient storage space."},
         false,
         server.Password(),
         FailureKind::Transient,
         "452 Insufficient storage space." + stored,
         false},
        {"service closing",
         {"--ftp", "--refuse", "STOR", "421", "Service not available."},
         false,
         server.Password(),
         FailureKind::Transient,
         "421 Service not available." + stored,
         false},
        // A server that lets the account store but not rename: the file goes under its name.
        {"renaming refused",
         {"--ftp", "--refuse", "RNFR", "550", "Permission denied."},
         false,
         server.Password(),
         FailureKind::None,
         "",
         true},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto base = dir / std::to_string(++n);
        test::ConnectionRelay relay;
        int port = server.Port();
        if (c.serverDown) {
            port = test::UnusedPort();
        } else if (!c.relayOptions.empty()) {
            ASSERT_TRUE(relay.Start(server.Port(), base.string() + ".log", c.relayOptions)) << relay.ErrorOutput();
            port = relay.Port();
        }
        const std::string remote = "in" + std::to_string(n) + "/d.000003";
        FtpClient client;
        client.SetServer(u"127.0.0.1");
        client.SetPort(port);
        client.SetUser(FromUtf8(server.User()));
        client.SetPassword(FromUtf8(c.password));
        ASSERT_TRUE(client.Open());
        EXPECT_EQ(client.Upload(FromUtf8(local.string()), FromUtf8(remote)), c.delivered);
        EXPECT_EQ(client.LastFailureKind(), c.kind);
        std::string want = c.text;
        if (const auto at = want.find("PORT"); at != std::string::npos) want.replace(at, 4, std::to_string(port));
        const std::string text = c.delivered ? "" : ToUtf8(client.TransferErrorText());
        if (c.kind == FailureKind::LoginRefused) {
            EXPECT_NE(text.find(want), std::string::npos) << text;
            EXPECT_NE(text.find("(logging in to 127.0.0.1:" + std::to_string(port) + ")"), std::string::npos) << text;
            EXPECT_EQ(text.find("wrong"), std::string::npos) << text;
        } else {
            EXPECT_EQ(text, want);
        }
        client.Close();
        const auto landed = server.LoginFolder() / remote;
        EXPECT_EQ(std::filesystem::exists(landed), c.delivered);
        if (std::filesystem::exists(server.LoginFolder() / ("in" + std::to_string(n)))) {
            EXPECT_EQ(PartFiles(server.LoginFolder() / ("in" + std::to_string(n))), std::vector<std::string>{});
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TwoImplementations, FtpServersTest,
                         ::testing::Values(ServerChoice{Implementation::Vsftpd, FtpTls::None},
                                           ServerChoice{Implementation::Vsftpd, FtpTls::Explicit},
                                           ServerChoice{Implementation::Vsftpd, FtpTls::Implicit},
                                           ServerChoice{Implementation::FtpSrv, FtpTls::None},
                                           ServerChoice{Implementation::FtpSrv, FtpTls::Explicit},
                                           ServerChoice{Implementation::FtpSrv, FtpTls::Implicit}),
                         ChoiceName);

}  // namespace
}  // namespace qtxfs
