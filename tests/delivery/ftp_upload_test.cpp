// Uploads to a real FTP server (pyftpdlib) on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>

#include "delivery/ftp_client.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"
#include "tests/delivery/delivery_servers.h"
#include "tests/support/test_support.h"

namespace qtxfs {
namespace {

// ':' '@' '/' would break a URL carrying the credentials; U+00E9 must go as UTF-8, which the
// server decodes (a Latin-1 byte would not log in).
const std::u16string kPassword = u"p:a@s/s w\u00e9rd";

class FtpUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server_.Start(dir_.Path(), "uploader", ToUtf8(kPassword))) << server_.ErrorOutput();
        home_ = server_.Home();
    }

    void Configure(FtpClient& client, std::u16string_view password) {
        client.SetServer(u"127.0.0.1");
        client.SetPort(server_.Port());
        client.SetUser(u"uploader");
        client.SetPassword(password);
    }

    test::TempDir dir_;
    std::filesystem::path home_;
    test::FtpServer server_;
};

TEST_F(FtpUploadTest, UploadsLandUnderTheRemotePathWithTheSameBytes) {
    std::string bytes;
    for (int i = 0; i < 300000; ++i) bytes.push_back(static_cast<char>(i * 31 % 256));
    const auto local = dir_ / "data.csv.000003";
    test::WriteFile(local, bytes);
    for (const std::u16string remote : {u"/in/data.csv.000003", u"/in/data.csv.000003.zip"}) {
        FtpClient client;
        Configure(client, kPassword);
        ASSERT_TRUE(client.Open());
        EXPECT_TRUE(client.Upload(FromUtf8(local.string()), remote)) << ToUtf8(client.TransferErrorText());
        client.Close();
    }
    EXPECT_EQ(test::ReadFile(home_ / "in" / "data.csv.000003"), bytes);
    EXPECT_EQ(test::ReadFile(home_ / "in" / "data.csv.000003.zip"), bytes);
}

TEST_F(FtpUploadTest, TestConnectionLogsInAndChangesNothing) {
    FtpClient client;
    Configure(client, kPassword);
    ASSERT_TRUE(client.Open());
    client.SetDiagnostics(true);
    EXPECT_TRUE(client.TestConnection()) << ToUtf8(client.TransferErrorText());
    client.Close();
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(home_), {}), 1);
}

TEST_F(FtpUploadTest, FailuresReturnFalseWithLibcurlsText) {
    const auto local = dir_ / "sub";
    test::WriteFile(local, "bytes");
    struct Case {
        const char* what;
        std::u16string password;
        std::filesystem::path local;
        std::u16string remote;
    };
    const Case cases[] = {
        {"wrong password", u"p:a@s/s w", local, u"/in/sub"},
        {"missing local file", kPassword, dir_ / "missing", u"/in/missing"},
        {"remote folder that cannot be made", kPassword, local, u"/blocked/sub/sub"},
    };
    test::WriteFile(home_ / "blocked", "a file where a folder would be made");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FtpClient client;
        Configure(client, c.password);
        ASSERT_TRUE(client.Open());
        EXPECT_FALSE(client.Upload(FromUtf8(c.local.string()), c.remote));
        EXPECT_FALSE(client.TransferErrorText().empty());
        client.Close();
    }
    FtpClient tester;
    Configure(tester, u"wrong");
    ASSERT_TRUE(tester.Open());
    tester.SetDiagnostics(true);
    EXPECT_FALSE(tester.TestConnection());
    EXPECT_FALSE(tester.TransferErrorText().empty());
    tester.Close();
    EXPECT_TRUE(std::filesystem::is_empty(home_ / "in"));
}

TEST_F(FtpUploadTest, ACancelledRunAbortsTheTransfer) {
    const auto local = dir_ / "sub";
    test::WriteFile(local, std::string(1 << 20, 'x'));
    RunControl control;
    control.Cancel();
    FtpClient client;
    Configure(client, kPassword);
    client.SetRunControl(&control);
    ASSERT_TRUE(client.Open());
    EXPECT_FALSE(client.Upload(FromUtf8(local.string()), u"/in/sub"));
    client.Close();
    EXPECT_FALSE(std::filesystem::exists(home_ / "in" / "sub"));
}

}  // namespace
}  // namespace qtxfs
