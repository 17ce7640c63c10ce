// qtxfs split and plan --fit-mail against aiosmtpd with a size limit: the sub-files it picks make
// e-mails the server takes, as large as the limit allows, and a sub-file one byte larger is
// refused before its data is sent.
#include <gtest/gtest.h>

#include <regex>

#include "tests/delivery/delivery_servers.h"

namespace qtxfs::test {
namespace {

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// What the server counted for a stored message: its lines with CR LF as stored, and the dot each
// line that starts with one had doubled on the wire.
std::uint64_t WireSize(const std::string& raw) {
    std::uint64_t dots = 0;
    for (std::size_t at = 0; at < raw.size(); at = raw.find('\n', at) + 1) {
        if (raw[at] == '.') ++dots;
        if (raw.find('\n', at) == std::string::npos) break;
    }
    return raw.size() + dots;
}

class FitMailCommandTest : public ::testing::Test {
protected:
    void Set(const std::string& key, const std::string& value) {
        const auto r = RunCommand(QtxfsProgram() + " --config " + Q(dir_ / "settings.cfg") + " config set " + key +
                                  " " + ShellQuote(value));
        ASSERT_EQ(r.exitCode, 0) << key << ": " << r.err;
    }

    void Configure(int port) {
        Set("SMTP_SERVER", "127.0.0.1");
        Set("SMTP_PORT_NO", std::to_string(port));
        Set("EMAIL_SENDER", "splitter@example.org");
        Set("EMAIL_RECIPIENTS", "ops@example.org,backup@example.org");
        Set("EMAIL_SUBJECT", "Teil \xc3\xbc");
        // A line that starts with a dot is doubled on the wire, and the server counts it.
        Set("EMAIL_CONTENTS", "Sub-file attached.\n.signature\n");
    }

    CommandResult Qtxfs(const std::string& arguments) {
        return RunCommand(QtxfsProgram() + " --config " + Q(dir_ / "settings.cfg") + " " + arguments);
    }

    TempDir dir_;
};

TEST_F(FitMailCommandTest, PartsFillTheServersLimitAndOneByteMoreIsRefused) {
    std::string bytes;
    for (int i = 0; bytes.size() < 100000; ++i) bytes += static_cast<char>(i * 7 + i / 251);
    WriteFile(dir_ / "in.bin", bytes);
    // Limits around a Base64 line (57 bytes a line) and quantum (3 bytes), so every rest is met.
    for (const std::uint64_t limit : {20000u, 20001u, 20002u, 31337u}) {
        SCOPED_TRACE(limit);
        SmtpServer smtp;
        ASSERT_TRUE(smtp.Start(dir_ / ("smtp" + std::to_string(limit)), limit)) << smtp.ErrorOutput();
        Configure(smtp.Port());
        const auto out = dir_ / ("out" + std::to_string(limit));
        std::filesystem::create_directories(out);

        const auto plan = Qtxfs("plan " + Q(dir_ / "in.bin") + " --fit-mail " + std::to_string(limit));
        ASSERT_EQ(plan.exitCode, 0) << plan.err;
        std::smatch found;
        ASSERT_TRUE(std::regex_search(plan.err, found,
                                      std::regex("--fit-mail [0-9]+: sub-files of ([0-9]+) bytes, e-mails of at "
                                                 "most ([0-9]+) bytes")))
            << plan.err;
        const std::uint64_t part = std::stoull(found[1].str());
        const std::uint64_t largest = std::stoull(found[2].str());
        EXPECT_LE(largest, limit);
        // One more Base64 quantum and line end is at most 6 bytes: less room is left unused.
        EXPECT_GT(largest + 6, limit);
        const std::uint64_t count = (bytes.size() + part - 1) / part;
        EXPECT_EQ(std::count(plan.out.begin(), plan.out.end(), '\n'), static_cast<std::ptrdiff_t>(count));

        const auto split = Qtxfs("split " + Q(dir_ / "in.bin") + " -o " + Q(out) + " --fit-mail " +
                                 std::to_string(limit) + " --email");
        ASSERT_EQ(split.exitCode, 0) << split.err;
        EXPECT_EQ(split.err.find("warning"), std::string::npos) << split.err;
        EXPECT_NE(split.err.find(found[0].str()), std::string::npos) << split.err;
        EXPECT_EQ(std::filesystem::file_size(out / "in.bin.000001"), part);
        const auto mails = smtp.Messages();
        ASSERT_EQ(mails.size(), count);
        std::uint64_t received = 0;
        for (const auto& mail : mails) received = std::max(received, WireSize(mail.raw));
        EXPECT_EQ(received, largest);

        // A sub-file one byte larger makes an e-mail over the limit: refused before its data.
        const auto over = dir_ / ("over" + std::to_string(limit));
        std::filesystem::create_directories(over);
        const auto refused = Qtxfs("split " + Q(dir_ / "in.bin") + " -o " + Q(over) + " --bytes " +
                                   std::to_string(part + 1) + " --email");
        EXPECT_EQ(refused.exitCode, 3) << refused.err;
        EXPECT_NE(refused.err.find("e-mail: in.bin.000001: "), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("the server takes at most " + std::to_string(limit) + " bytes"), std::string::npos)
            << refused.err;
        const std::size_t fullParts = bytes.size() / (part + 1);
        const std::string refusal = "Message Larger Than The SMTP Server Accepts";
        std::size_t refusals = 0;
        for (std::size_t at = 0; (at = refused.err.find(refusal, at)) != std::string::npos; at += refusal.size())
            ++refusals;
        EXPECT_EQ(refusals, fullParts);
        // Only a shorter last sub-file gets through.
        EXPECT_EQ(smtp.Messages().size(), count + (bytes.size() % (part + 1) != 0 ? 1 : 0));
    }
}

TEST_F(FitMailCommandTest, RefusesWhatItCannotMeasure) {
    WriteFile(dir_ / "in.bin", std::string(5000, 'x'));
    std::filesystem::create_directories(dir_ / "out");
    const std::string in = Q(dir_ / "in.bin");
    const std::string out = Q(dir_ / "out");
    struct Case {
        const char* label;
        bool configured;
        std::string arguments;
        int exitCode;
        std::string says;
    };
    const Case cases[] = {
        {"a size beside it", true, "plan " + in + " --fit-mail 9000 --kb 4", 2,
         "give only one of --size, --bytes, --kb, --mb, --lines, --fit and --fit-mail"},
        {"no size at all", true, "plan " + in, 2,
         "give one of --size, --bytes, --kb, --mb, --lines, --fit and --fit-mail"},
        {"not a size", true, "plan " + in + " --fit-mail 9q", 2, "--fit-mail 9q: unknown unit q"},
        {"zero", true, "split " + in + " -o " + out + " --fit-mail 0", 2,
         "--fit-mail 0: a size must be more than zero"},
        {"an archive's size is unknown", true, "split " + in + " -o " + out + " --fit-mail 9000 --compress", 2,
         "--fit-mail does not go with --compress"},
        {"a limit below the smallest e-mail", true, "plan " + in + " --fit-mail 700", 1,
         "An e-mail of at most 700 bytes cannot carry any sub-file: with a sub-file of 1 byte it is already "},
        {"no addresses configured", false, "plan " + in + " --fit-mail 9000", 1,
         "lacks EMAIL_SENDER or EMAIL_RECIPIENTS"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::filesystem::remove(dir_ / "settings.cfg");
        if (c.configured) Configure(25);
        const auto r = Qtxfs(c.arguments);
        EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir_ / "out"));
    }
}

}  // namespace
}  // namespace qtxfs::test
