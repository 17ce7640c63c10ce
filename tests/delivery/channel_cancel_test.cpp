// A cancel reaches into the mail library's and libcurl's network waits: against a peer that
// accepts and then never answers, the send returns as soon as the run is cancelled.
#include <gtest/gtest.h>

#include <thread>

#include "delivery/ftp_client.h"
#include "delivery/send_mail.h"
#include "platform/run_control.h"
#include "platform/text_conversion.h"
#include "tests/delivery/delivery_servers.h"

namespace qtxfs {
namespace {

TEST(ChannelCancel, ASendWaitingForTheMailServerStopsOnCancel) {
    test::TempDir dir;
    test::WriteFile(dir / "body.txt", "body\r\n");
    test::SilentServer server;
    ASSERT_NE(server.Port(), 0);
    MailMessage message;
    message.server = u"127.0.0.1";
    message.port = server.Port();
    message.sender = u"a@example.org";
    message.recipients = u"b@example.org";
    message.subject = u"s";
    message.bodyFile = FromUtf8((dir / "body.txt").string());
    message.attachment = message.bodyFile;
    RunControl control;
    std::u16string error;
    bool sent = true;
    std::thread worker([&] { sent = SendMail(message, error, &control); });
    const bool connected = server.WaitForClient();
    control.Cancel();
    worker.join();
    ASSERT_TRUE(connected);
    EXPECT_FALSE(sent);
    EXPECT_NE(error.find(u"Cancelled"), std::u16string::npos) << ToUtf8(error);
}

TEST(ChannelCancel, AnUploadWaitingForTheFtpServerStopsOnCancel) {
    test::TempDir dir;
    test::WriteFile(dir / "sub", "bytes");
    test::SilentServer server;
    ASSERT_NE(server.Port(), 0);
    RunControl control;
    FtpClient client;
    client.SetServer(u"127.0.0.1");
    client.SetPort(server.Port());
    client.SetUser(u"u");
    client.SetPassword(u"p");
    client.SetRunControl(&control);
    ASSERT_TRUE(client.Open());
    bool uploaded = true;
    std::thread worker([&] { uploaded = client.Upload(FromUtf8((dir / "sub").string()), u"/in/sub"); });
    const bool connected = server.WaitForClient();
    control.Cancel();
    worker.join();
    ASSERT_TRUE(connected);
    EXPECT_FALSE(uploaded);
    EXPECT_NE(ToUtf8(client.TransferErrorText()).find("allback"), std::string::npos)
        << ToUtf8(client.TransferErrorText());
    client.Close();
}

}  // namespace
}  // namespace qtxfs
