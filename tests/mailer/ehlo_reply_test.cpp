// Reading what an EHLO reply offers: the extensions and the AUTH mechanisms.
#include <gtest/gtest.h>

#include "ehlo_reply.h"

namespace postlark {
namespace {

using Mechanisms = std::optional<std::vector<std::string>>;

TEST(EhloReply, NamesTheMechanismsOfItsAuthLines) {
    const struct {
        std::string reply;
        Mechanisms mechanisms;
    } cases[] = {
        {"250-mail.example\r\n250-AUTH PLAIN LOGIN CRAM-MD5\r\n250 HELP",
         std::vector<std::string>{"PLAIN", "LOGIN", "CRAM-MD5"}},
        {"250-mail.example\r\n250 auth login", std::vector<std::string>{"login"}},
        {"250-mail.example\r\n250-AUTH=LOGIN PLAIN\r\n250 8BITMIME", std::vector<std::string>{"LOGIN", "PLAIN"}},
        {"250-x\r\n250-AUTH LOGIN\r\n250 AUTH=PLAIN", std::vector<std::string>{"LOGIN", "PLAIN"}},
        {"250-x\r\n250-AUTH  PLAIN \r\n250 HELP", std::vector<std::string>{"PLAIN"}},
        {"250-x\r\n250 AUTH", std::vector<std::string>{}},
        {"250-mail.example\r\n250 STARTTLS", std::nullopt},
        {"250-mail.example\r\n250-AUTHX PLAIN\r\n250 X-AUTH LOGIN", std::nullopt},
        {"250 mail.example AUTH PLAIN", std::nullopt},  // the greeting line names no extension
    };
    for (const auto& c : cases) EXPECT_EQ(AuthMechanisms(c.reply), c.mechanisms) << c.reply;
}

TEST(EhloReply, OffersOnlyTheExtensionsItsLinesName) {
    const struct {
        std::string reply;
        bool offered;
    } cases[] = {
        {"250-x\r\n250 STARTTLS", true},
        {"250-x\r\n250-starttls\r\n250 HELP", true},
        {"250-x\r\n250-STARTTLS now\r\n250 HELP", true},
        {"250-x\r\n250 STARTTLSX", false},
        {"250-x\r\n250 X-STARTTLS", false},
        {"250 STARTTLS", true},
        {"250-x\r\n250 HELP", false},
    };
    for (const auto& c : cases) EXPECT_EQ(OffersExtension(c.reply, "STARTTLS"), c.offered) << c.reply;
}

TEST(EhloReply, ReadsTheSizeLimitOfItsSizeLine) {
    const struct {
        std::string reply;
        std::optional<uint64_t> limit;
    } cases[] = {
        {"250-x\r\n250-SIZE 10000000\r\n250 HELP", 10000000},
        {"250-x\r\n250 size   52428800  ", 52428800},
        {"250-x\r\n250 SIZE 0", 0},
        {"250-x\r\n250 SIZE", 0},
        // A limit that cannot be read is none: the server still judges the message itself.
        {"250-x\r\n250 SIZE ten", 0},
        {"250-x\r\n250 SIZE 12 MB", 0},
        {"250-x\r\n250 SIZE 99999999999999999999999", 0},
        {"250-x\r\n250 SIZEX 5", std::nullopt},
        {"250-x\r\n250 X-SIZE 5", std::nullopt},
        {"250-x\r\n250 HELP", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(SizeLimit(c.reply), c.limit) << c.reply;
}

}  // namespace
}  // namespace postlark
