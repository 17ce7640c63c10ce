#include "delivery/host_name.h"

#include <gtest/gtest.h>

#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

TEST(AsciiHostName, AsciiNamesPassAndOthersTravelInTheirIdnaForm) {
    struct Case {
        std::u16string name;
        std::string ascii;
    };
    const Case cases[] = {
        {u"smtp.example.org", "smtp.example.org"},
        {u"127.0.0.1", "127.0.0.1"},
        {u"::1", "::1"},  // an address literal is no domain name and is left alone
        {u"ftp.\u043f\u0440\u0438\u043c\u0435\u0440.\u0440\u0444", "ftp.xn--e1afmkfd.xn--p1ai"},
        {u"m\u00fcller.example", "xn--mller-kva.example"},
        {u"\u4f8b\u3048.jp", "xn--r8jz45g.jp"},
        // Normalised first: u + combining diaeresis is the same name as the single character.
        {u"mu\u0308ller.example", "xn--mller-kva.example"},
    };
    for (const auto& c : cases) {
        const HostName host = AsciiHostName(c.name);
        EXPECT_EQ(host.ascii, c.ascii) << ToUtf8(c.name);
        EXPECT_EQ(host.error, u"") << ToUtf8(c.name);
    }
}

TEST(AsciiHostName, NamesThatCannotBeWrittenAreRefusedNeverCut) {
    const std::u16string cases[] = {
        u"ftp.\u2603\u00a0bad",                            // a space is no part of a host name
        u"\u0440\u0444." + std::u16string(70, u'\u0436'),  // a label past 63 octets once encoded
        std::u16string(u"ftp.\0evil.org", 13),             // U+0000 would end the name early
        std::u16string(u"\u00fc\0.org", 6),
    };
    for (const auto& name : cases) {
        const HostName host = AsciiHostName(name);
        EXPECT_EQ(host.ascii, "") << ToUtf8(name);
        EXPECT_NE(host.error.find(u"The server name \""), std::u16string::npos) << ToUtf8(host.error);
    }
}

}  // namespace
}  // namespace qtxfs
