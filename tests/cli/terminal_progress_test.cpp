// The progress line on a terminal: the split's bar, bytes, part, rate and time left and the
// delivery's activity side by side, each replacing its own part, a shorter line erasing what a
// longer one left, items left out rather than the line wrapped, the line erased at the end, and
// the two threads that draw it never mixing their state.
#include "cli/common/terminal_progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qtxfs::cli {
namespace {

// A terminal `columns` wide that keeps what was drawn on it.
class Screen {
public:
    explicit Screen(int columns, TerminalProgress::Clock clock = {})
        : file_(std::tmpfile(), &std::fclose), progress_(file_.get(), columns, std::move(clock)) {}
    TerminalProgress& Progress() { return progress_; }
    std::string Output() {
        std::fflush(file_.get());
        std::rewind(file_.get());
        std::string text;
        for (int c; (c = std::fgetc(file_.get())) != EOF;) text += static_cast<char>(c);
        std::fseek(file_.get(), 0, SEEK_END);
        return text;
    }
    // Each drawing, as it starts after a carriage return.
    std::vector<std::string> Frames() {
        std::vector<std::string> frames;
        const std::string text = Output();
        for (std::size_t at = text.find('\r'); at != std::string::npos;) {
            const std::size_t next = text.find('\r', at + 1);
            frames.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
            at = next;
        }
        return frames;
    }
    std::string LastFrame() {
        const std::vector<std::string> frames = Frames();
        return frames.empty() ? std::string() : frames.back();
    }

private:
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file_;
    TerminalProgress progress_;
};

std::string Bar(int percent) {
    const int filled = percent * 14 / 100;
    std::string text = "[" + std::string(filled, '#') + std::string(14 - filled, ' ') + "] ";
    const std::string number = std::to_string(percent);
    return text + std::string(3 - number.size(), ' ') + number + "%";
}

TEST(TerminalProgress, TheSplitAndTheDeliveryShareOneLineAndEachErasesItsOwnPart) {
    Screen screen(200);
    TerminalProgress& p = screen.Progress();
    p.Start(100);
    p.Show(u"Splitting file ...");
    for (int i = 0; i < 45; ++i) p.Step();
    const std::string split = Bar(45) + "  Splitting file ...";
    EXPECT_EQ(screen.LastFrame(), split);

    p.ShowDelivery(u"Sending d.000003 by FTP ...");
    const std::string both = split + "  |  Sending d.000003 by FTP ...";
    EXPECT_EQ(screen.LastFrame(), both);
    p.Step();
    EXPECT_EQ(screen.LastFrame(), Bar(46) + "  Splitting file ...  |  Sending d.000003 by FTP ...");

    // The delivery goes idle: its text is padded over.
    p.ShowDelivery(u"");
    EXPECT_EQ(screen.LastFrame(), Bar(46) + "  Splitting file ..." + std::string(both.size() - split.size(), ' '));

    // The split is done; the delivery of its last files goes on alone on the line, then the
    // line is erased and nothing is left to end.
    p.Clear();
    p.ShowDelivery(u"Sending d.sha1 by e-mail ...");
    EXPECT_EQ(screen.LastFrame(), "Sending d.sha1 by e-mail ..." + std::string(split.size() - 28, ' '));
    p.ShowDelivery(u"");
    const std::string before = screen.Output();
    EXPECT_EQ(before.substr(before.size() - 30), "\r" + std::string(28, ' ') + "\r");
    p.Finish();
    EXPECT_EQ(screen.Output(), before);
}

TEST(TerminalProgress, ALineNeverReachesTheTerminalsLastColumnAndNamesAreShownSafely) {
    struct Case {
        const char* what;
        int columns;
        std::u16string activity, delivery;
        std::string expected;  // the last frame
    };
    const std::u16string longName = u"Sending " + std::u16string(100, u'\u00e9') + u".000003 by FTP ...";
    const Case cases[] = {
        // The activity goes first; what is left of the delivery is cut at the edge.
        {"narrow terminal", 40, u"Splitting file ...", u"Sending d.000001 by e-mail ...",
         (Bar(0) + "  |  Sending d.000001 by e-mail ...").substr(0, 39)},
        {"a long name keeps its end", 200, u"Splitting file ...", longName,
         Bar(0) + "  Splitting file ...  |  ..." +
             [] {
                 std::string tail;
                 for (int i = 0; i < 57 - 18; ++i) tail += "\u00e9";
                 return tail + ".000003 by FTP ...";
             }()},
        {"escape sequences", 200, u"Splitting file ...", u"Sending \x1b]0;owned\x07 by FTP",
         Bar(0) + "  Splitting file ...  |  Sending \\x1b]0;owned\\x07 by FTP"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Screen screen(c.columns);
        screen.Progress().Start(10);
        screen.Progress().Show(c.activity);
        screen.Progress().ShowDelivery(c.delivery);
        EXPECT_EQ(screen.LastFrame(), c.expected);
    }
}

// The split's thread and the delivery's draw at once: every drawing is whole.
TEST(TerminalProgress, TwoThreadsDrawWholeLines) {
    Screen screen(120);
    TerminalProgress& p = screen.Progress();
    p.Show(u"Digesting ...");
    p.Start(2000);
    std::thread delivery([&p] {
        for (int i = 0; i < 2000; ++i) p.ShowDelivery(i % 2 ? u"Sending d.000001 by FTP ..." : u"");
    });
    for (int i = 0; i < 2000; ++i) {
        p.Show(i % 2 ? u"Splitting file ..." : u"Digesting ...");
        p.Step();
    }
    delivery.join();
    for (const std::string& frame : screen.Frames()) {
        ASSERT_LE(frame.size(), 119u);
        ASSERT_EQ(frame.rfind("[", 0), 0u) << frame;
        const std::size_t percent = frame.find("%  ");
        ASSERT_NE(percent, std::string::npos) << frame;
        const std::string rest = frame.substr(percent + 3);
        EXPECT_TRUE(rest.rfind("Splitting file ...", 0) == 0 || rest.rfind("Digesting ...", 0) == 0) << frame;
    }
}

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// A clock the test moves.
struct FakeClock {
    std::uint64_t now = 0;
    TerminalProgress::Clock Read() {
        return [this] { return now; };
    }
};

// Part 3 of 6 of 2000 MiB at 250 MiB/s, half done.
void HalfWay(TerminalProgress& p, FakeClock& clock, std::uint64_t total = 2000 * kMiB, std::uint32_t parts = 6) {
    p.Start(1000);
    p.Show(u"Splitting file ...");
    p.Detail({0, total, 1, parts});
    clock.now = 4000;
    for (int i = 0; i < 500; ++i) p.Step();
    p.Detail({1000 * kMiB, total, 3, parts});
}

TEST(TerminalProgress, ShowsBytesPartRateAndTimeLeftAndLeavesOutWhatDoesNotFit) {
    const std::string bar = Bar(50);
    const std::string activity = "  Splitting file ...";
    const std::string bytes = "  1000 MiB of 1.95 GiB";
    const std::string part = "  part 3 of 6";
    const std::string rate = "  250 MiB/s";
    const std::string left = "  0:04 left";
    const std::string full = bar + activity + bytes + part + rate + left;
    struct Case {
        std::size_t columns;
        std::string expected;
    };
    // One column is kept free so the line never wraps. The rate goes first, then the bytes, the
    // activity, the part and the time left; the bar stays.
    const Case cases[] = {
        {full.size() + 1, full},
        {full.size(), bar + activity + bytes + part + left},
        {(bar + activity + bytes + part + left).size(), bar + activity + part + left},
        {(bar + activity + part + left).size(), bar + part + left},
        {(bar + part + left).size(), bar + left},
        {(bar + left).size(), bar},
        {10, "[#######"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.columns);
        FakeClock clock;
        Screen screen(static_cast<int>(c.columns), clock.Read());
        HalfWay(screen.Progress(), clock);
        // Padded over the wider line drawn before the rate was known.
        std::string frame = screen.LastFrame();
        frame.erase(frame.find_last_not_of(' ') + 1);
        EXPECT_EQ(frame, c.expected);
    }
}

TEST(TerminalProgress, AStreamWithoutATotalShowsWhatItCanAndTheStepsGiveThePercent) {
    FakeClock clock;
    Screen screen(200, clock.Read());
    HalfWay(screen.Progress(), clock, 0, 0);
    EXPECT_EQ(screen.LastFrame(), Bar(50) + "  Splitting file ...  1000 MiB  part 3  250 MiB/s");

    // Standard input: no steps either, so no bar.
    FakeClock streamClock;
    Screen stream(200, streamClock.Read());
    stream.Progress().Show(u"Splitting file ...");
    stream.Progress().Detail({0, 0, 1, 0});
    EXPECT_EQ(stream.LastFrame(), "Splitting file ...  0 bytes  part 1");
    streamClock.now = 4000;
    stream.Progress().Detail({1000 * kMiB, 0, 3, 0});
    EXPECT_EQ(stream.LastFrame(), "Splitting file ...  1000 MiB  part 3  250 MiB/s");
}

// Each window reports a detail: the line is drawn again when the percent or the part changes,
// or now and then for the rate, not at every call.
TEST(TerminalProgress, RedrawsOnANewPercentOrPartOrAfterAWhile) {
    FakeClock clock;
    Screen screen(200, clock.Read());
    TerminalProgress& p = screen.Progress();
    p.Start(100000);
    p.Detail({0, 100000 * kMiB, 1, 2});
    const std::size_t before = screen.Frames().size();
    for (int i = 1; i < 100; ++i) p.Detail({std::uint64_t(i) * kMiB, 100000 * kMiB, 1, 2});
    EXPECT_EQ(screen.Frames().size(), before);
    p.Detail({100 * kMiB, 100000 * kMiB, 2, 2});
    EXPECT_EQ(screen.Frames().size(), before + 1);
    clock.now = 1000;
    p.Detail({101 * kMiB, 100000 * kMiB, 2, 2});
    EXPECT_EQ(screen.Frames().size(), before + 2);
    p.Detail({1000 * kMiB, 100000 * kMiB, 2, 2});  // 1 %
    EXPECT_EQ(screen.Frames().size(), before + 3);
}

TEST(TerminalProgress, TheLineIsErasedAtTheEndAndASummaryTakesItsPlace) {
    FakeClock clock;
    Screen screen(200, clock.Read());
    HalfWay(screen.Progress(), clock);
    const std::size_t drawn = screen.LastFrame().size();
    const std::string before = screen.Output();
    clock.now = 8000;
    screen.Progress().Finish("qtxfs split: 6 sub-files, 1.95 GiB in 8.0 s (250 MiB/s)");
    EXPECT_EQ(screen.Output().substr(before.size()),
              "\r" + std::string(drawn, ' ') + "\rqtxfs split: 6 sub-files, 1.95 GiB in 8.0 s (250 MiB/s)\n");
    EXPECT_EQ(screen.Progress().ElapsedMilliseconds(), 8000u);
    // Nothing is left to erase.
    screen.Progress().Finish();
    EXPECT_EQ(screen.Output().substr(before.size()).back(), '\n');
}

TEST(TerminalProgress, SummaryTexts) {
    struct Case {
        std::string what;
        std::uint64_t bytes, milliseconds;
        std::string expected;
    };
    const Case cases[] = {
        {"6 sub-files", 2867 * kMiB, 11290, "qtxfs split: 6 sub-files, 2.80 GiB in 11 s (254 MiB/s)"},
        {"", 512, 400, "qtxfs split: 512 bytes in 0.40 s (1.25 KiB/s)"},
        {"", 512, 994, "qtxfs split: 512 bytes in 0.99 s (515 bytes/s)"},
        {"", 512, 995, "qtxfs split: 512 bytes in 1.0 s (515 bytes/s)"},
        {"", 0, 0, "qtxfs split: 0 bytes in 0.00 s"},
        {"", 1000 * kMiB, 9949, "qtxfs split: 1000 MiB in 9.9 s (101 MiB/s)"},
        {"", 1000 * kMiB, 59499, "qtxfs split: 1000 MiB in 59 s (16.8 MiB/s)"},
        {"", 1000 * kMiB, 59500, "qtxfs split: 1000 MiB in 1:00 (16.8 MiB/s)"},
        {"", 36000 * kMiB, 3723000, "qtxfs split: 35.2 GiB in 1:02:03 (9.67 MiB/s)"},
    };
    for (const Case& c : cases) EXPECT_EQ(RunSummaryText("split", c.what, c.bytes, c.milliseconds), c.expected);
}

}  // namespace
}  // namespace qtxfs::cli
