#include "delivery/ftp_client.h"

#include <gtest/gtest.h>

namespace qtxfs {
namespace {

TEST(FtpClientUrl, KeepsTheRemoteNamesSlashesAndEncodesTheRest) {
    struct Case { std::string server; int port; std::u16string remote; std::string url; };
    const Case cases[] = {
        {"ftp.example.org", 21, u"/in//data.csv.000003", "ftp://ftp.example.org:21///in//data.csv.000003"},
        {"10.0.0.1", 2121, u"/in//data.csv.000003.zip", "ftp://10.0.0.1:2121///in//data.csv.000003.zip"},
        {"h", 21, u"a b;c?d#e%f\"g", "ftp://h:21//a%20b%3Bc%3Fd%23e%25f%22g"},
        {"h", 21, u"/in//d\u00e9.csv", "ftp://h:21///in//d%C3%A9.csv"},
        {"::1", 21, u"x", "ftp://[::1]:21//x"},
    };
    for (const auto& c : cases) EXPECT_EQ(FtpClient::UploadUrl(c.server, c.port, c.remote), c.url);
    EXPECT_EQ(FtpClient::ConnectionUrl("ftp.example.org", 21), "ftp://ftp.example.org:21");
}

TEST(FtpClientUrl, RefusesServerNamesThatWouldRestructureTheUrl) {
    for (const char* server : {"", "evil.org/x", "user@evil.org", "a b", "h?x", "h#x", "h\\x", "h%2f"})
        EXPECT_EQ(FtpClient::ConnectionUrl(server, 21), "") << server;
}

TEST(FtpClient, TakesFieldsShorterThan128CharactersOneBytePerCharacter) {
    FtpClient client;
    client.SetServer(u"host");
    client.SetUser(std::u16string(127, u'u'));
    client.SetPassword(u"p\u00e4ss\u0101rest");
    EXPECT_EQ(client.Server(), "host");
    EXPECT_EQ(client.User(), std::string(127, 'u'));
    EXPECT_EQ(client.Password(), "p\xe4ss");
    client.SetServer(std::u16string(128, u's'));
    EXPECT_EQ(client.Server(), "host");
}

TEST(FtpClient, CloseForgetsServerAndCredentials) {
    FtpClient client;
    client.SetServer(u"host");
    client.SetUser(u"user");
    client.SetPassword(u"secret");
    ASSERT_TRUE(client.Open());
    client.Close();
    EXPECT_FALSE(client.IsOpen());
    EXPECT_EQ(client.Server(), "");
    EXPECT_EQ(client.User(), "");
    EXPECT_EQ(client.Password(), "");
    EXPECT_TRUE(client.TransferErrorText().empty());
}

}  // namespace
}  // namespace qtxfs
