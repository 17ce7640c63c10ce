// The split and line count of a stream (standard input) that cannot seek: fed through a pipe
// in pieces of odd sizes, cut as the split of a file would cut the same bytes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <random>
#include <thread>

#include "engine/digest/digest_file.h"
#include "engine/split/split_digest_file.h"
#include "platform/run_control.h"
#include "tests/split/split_test_support.h"
#include "tests/support/openssl_sha1.h"

namespace qtxfs::test {
namespace {

constexpr std::size_t kWindow = 128 * 1024;

// A pipe whose writer thread sends the bytes in pieces of odd sizes, then closes it; with
// keepOpen it sends nothing and holds the pipe open until the feeder goes.
class PipeFeeder {
public:
    explicit PipeFeeder(std::string bytes, bool keepOpen = false) : bytes_(std::move(bytes)) {
        int ends[2];
        EXPECT_EQ(::pipe(ends), 0);
        read_ = ends[0];
        write_ = ends[1];
        if (keepOpen) return;
        writer_ = std::thread([this] {
            std::size_t at = 0, piece = 1;
            while (at < bytes_.size()) {
                const std::size_t n = std::min(piece, bytes_.size() - at);
                if (::write(write_, bytes_.data() + at, n) != static_cast<ssize_t>(n)) break;
                at += n;
                piece = piece * 7 % 65521 + 1;  // 1, 8, 57 ... never a window's multiple for long
            }
            ::close(write_);
            write_ = -1;
        });
    }
    ~PipeFeeder() {
        if (writer_.joinable()) writer_.join();
        if (write_ >= 0) ::close(write_);
        ::close(read_);
    }
    PipeFeeder(const PipeFeeder&) = delete;
    PipeFeeder& operator=(const PipeFeeder&) = delete;
    int ReadEnd() const { return read_; }

private:
    std::string bytes_;
    int read_ = -1;
    int write_ = -1;
    std::thread writer_;
};

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

std::string Lines(std::size_t count, bool closed, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        text.append(random() % 19 == 0 ? kWindow / 2 : random() % 70, static_cast<char>('a' + i % 26));
        if (i + 1 < count || closed) text += '\n';
    }
    return text;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Lower case: the case digests are shown in is not what is tested here.
std::string Sha1Text(const std::string& bytes) {
    ReferenceSha1 sha;
    sha.Update(bytes.data(), bytes.size());
    return Lower(ToUtf8(sha.Text()));
}

struct StreamSplit {
    TempDir dir;
    std::filesystem::path out = dir / "out";
    SplitJob job;
    SplitOptions options;

    StreamSplit(SplitMode mode, std::uint64_t size) {
        std::filesystem::create_directory(out);
        options = SplitRequest(out / "data.bin", out, mode, size, LineTerminator::Lf);
        options.digestSubFiles = true;
        options.writeDigestFile = true;
    }
    bool Run(const std::string& input, const SplitRunContext& context = {}) {
        PipeFeeder feeder(input);
        return job.RunStream(options, feeder.ReadEnd(), context);
    }
};

// The sub-files, their digests, the whole stream's digest and the digest file, as the same
// cut of a file would give them.
void ExpectCut(StreamSplit& s, const std::string& input, const std::vector<std::string>& parts) {
    std::vector<std::string> names;
    for (std::size_t n = 1; n <= parts.size(); ++n) names.push_back(Numbered("data.bin", n));
    names.push_back("data.bin.sha1");
    ASSERT_EQ(FileNames(s.out), names);
    DigestFileContents listed;
    std::u16string error;
    ASSERT_TRUE(ReadDigestFile(s.out / "data.bin.sha1", listed, error)) << ToUtf8(error);
    ASSERT_EQ(listed.lines.size(), parts.size() + 1);
    // The whole stream is named as its merge would be named beside the sub-files.
    EXPECT_EQ(ToUtf8(listed.lines[0].name), "data.bin");
    EXPECT_EQ(Lower(ToUtf8(s.job.InputDigestText())), Sha1Text(input));
    ASSERT_EQ(s.job.SubFileDigestCount(), parts.size());
    for (std::size_t k = 0; k < parts.size(); ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_EQ(ReadFile(s.out / Numbered("data.bin", k + 1)), parts[k]);
        EXPECT_EQ(Lower(ToUtf8(s.job.SubFileDigestText(k))), Sha1Text(parts[k]));
        EXPECT_EQ(Lower(ToUtf8(listed.lines[k + 1].digest)), Sha1Text(parts[k]));
        EXPECT_EQ(ToUtf8(listed.lines[k + 1].name), Numbered("data.bin", k + 1));
    }
    EXPECT_EQ(s.job.FinishedSubFiles(), parts.size());
}

TEST(StreamSplit, CutsAsTheSplitOfAFileWould) {
    struct Case {
        const char* what;
        std::string input;
        SplitMode mode;
        std::uint64_t size;
    };
    const Case cases[] = {
        {"one byte", "x", SplitMode::SplitBySize, 1000},
        {"ends exactly at a cut", RandomBytes(3 * kWindow, 1), SplitMode::SplitBySize, kWindow},
        {"one byte past a cut", RandomBytes(3 * kWindow + 1, 2), SplitMode::SplitBySize, kWindow},
        {"cuts inside windows", RandomBytes(5 * kWindow + 77, 3), SplitMode::SplitBySize, 100000},
        {"sub-files larger than a window", RandomBytes(7 * kWindow + 5, 4), SplitMode::SplitBySize, 3 * kWindow - 1},
        {"lines, last one open", Lines(3000, false, 5), SplitMode::SplitByLines, 250},
        {"lines, last one closed", Lines(3000, true, 6), SplitMode::SplitByLines, 250},
        {"one line each", "a\n\nb\nc", SplitMode::SplitByLines, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StreamSplit s(c.mode, c.size);
        ASSERT_TRUE(s.Run(c.input)) << ToUtf8(s.job.LastErrorText());
        ExpectCut(s, c.input,
                  c.mode == SplitMode::SplitBySize ? CutBySize(c.input, c.size) : CutByLines(c.input, c.size, '\n'));
    }
}

TEST(StreamSplit, CountsLinesAndRefusesWhatAFileCountRefuses) {
    const std::string text = Lines(5000, false, 7);
    SplitJob job;
    SplitOptions count = CountRequest({}, LineTerminator::Lf);
    {
        PipeFeeder feeder(text);
        ASSERT_TRUE(job.RunStream(count, feeder.ReadEnd()));
    }
    EXPECT_EQ(job.GetLineCount(), static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
    for (const std::string& refused : {std::string(), std::string("\xFF\xFEh\0i\0", 6), std::string("a\0b\0", 4)}) {
        PipeFeeder feeder(refused);
        EXPECT_FALSE(job.RunStream(count, feeder.ReadEnd()));
        EXPECT_EQ(job.LastErrorText(), u"Invalid Code Set, file is not ASCII code.");
    }
}

TEST(StreamSplit, EmptyOrUtf16StreamsWriteNothing) {
    StreamSplit empty(SplitMode::SplitBySize, 10);
    EXPECT_TRUE(empty.Run(""));
    EXPECT_TRUE(empty.job.EmptyInput());
    EXPECT_TRUE(FileNames(empty.out).empty());

    StreamSplit utf16(SplitMode::SplitByLines, 10);
    EXPECT_FALSE(utf16.Run(std::string("\xFF\xFEh\0\n\0", 6)));
    EXPECT_EQ(utf16.job.LastErrorText(), u"Invalid Code Set, file is not ASCII code.");
    EXPECT_TRUE(FileNames(utf16.out).empty());
}

// A failed read or write leaves the sub-files finished before it and nothing under the name of
// the one it stopped in.
TEST(StreamSplit, FailuresLeaveNoPartlyWrittenSubFile) {
    StreamSplit unreadable(SplitMode::SplitBySize, 10);
    const int directory = ::open(unreadable.out.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    EXPECT_FALSE(unreadable.job.RunStream(unreadable.options, directory));
    ::close(directory);
    EXPECT_EQ(unreadable.job.LastErrorText(), u"ERROR: (21) Is a directory (read standard input)");
    EXPECT_TRUE(FileNames(unreadable.out).empty());

    // The first sub-file stays under the limit, the second does not.
    StreamSplit tooLarge(SplitMode::SplitByLines, 1);
    const std::string input = std::string(500, 'a') + "\n" + std::string(1500, 'b') + "\n";
    struct rlimit old {};
    ::getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 1000;
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool ok = tooLarge.Run(input);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(ok);
    EXPECT_EQ(tooLarge.job.LastErrorText(),
              u"ERROR: (27) File too large (write " + U16(tooLarge.out / "data.bin.000002.part") + u")");
    EXPECT_EQ(tooLarge.job.IncompleteSubFile(), U16(tooLarge.out / "data.bin.000002"));
    EXPECT_EQ(FileNames(tooLarge.out), std::vector<std::string>{"data.bin.000001"});
    EXPECT_EQ(ReadFile(tooLarge.out / "data.bin.000001"), std::string(500, 'a') + "\n");
}

// Which numbered files a stream replaces is known only at its end: an earlier split's files are
// refused, or with replaceStale those left over are removed once it is done.
TEST(StreamSplit, EarlierSubFilesAreRefusedOrReplaced) {
    StreamSplit s(SplitMode::SplitBySize, 4);
    s.options.writeDigestFile = false;
    for (const char* name : {"data.bin.000001", "data.bin.000002", "data.bin.000003", "data.bin.par2"})
        WriteFile(s.out / name, "old");
    EXPECT_FALSE(s.Run("new!"));
    EXPECT_TRUE(s.job.RefusedStaleSubFiles());
    EXPECT_EQ(ReadFile(s.out / "data.bin.000001"), "old");

    s.options.replaceStale = true;
    ASSERT_TRUE(s.Run("new!")) << ToUtf8(s.job.LastErrorText());
    EXPECT_EQ(FileNames(s.out), std::vector<std::string>{"data.bin.000001"});
    EXPECT_EQ(ReadFile(s.out / "data.bin.000001"), "new!");
    EXPECT_EQ(s.job.RemovedStaleSubFiles().size(), 2u);
    EXPECT_EQ(s.job.RemovedStaleRecoveryFiles(), std::vector<std::u16string>{u"data.bin.par2"});
}

// A stream that stalls does not hold a cancelled run: the wait for data asks the control.
TEST(StreamSplit, ACancelEndsTheWaitForAStalledStream) {
    StreamSplit s(SplitMode::SplitBySize, 10);
    PipeFeeder stalled("", true);
    RunControl control;
    bool ok = true;
    std::thread run([&] { ok = s.job.RunStream(s.options, stalled.ReadEnd(), SplitRunContext{&control, nullptr}); });
    control.Cancel();
    run.join();
    EXPECT_FALSE(ok);
    EXPECT_TRUE(s.job.WasCancelled());
    EXPECT_TRUE(FileNames(s.out).empty());
}

}  // namespace
}  // namespace qtxfs::test
