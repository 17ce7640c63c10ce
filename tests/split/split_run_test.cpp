// Split by size and by lines against reference cuts: names, contents, digests, statistics.
#include <gtest/gtest.h>

#include <random>

#include "engine/split/split_worker.h"
#include "engine/split/sub_file_delivery.h"
#include "platform/run_control.h"
#include "tests/split/split_test_support.h"
#include "tests/support/delivery_result_print.h"
#include "tests/support/openssl_sha1.h"

namespace qtxfs::test {
namespace {

constexpr std::size_t kWindow = SplitJob::kWindowSize;

// Seeded, so equal arguments give equal bytes and a failing case can be repeated.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// Text of short and long lines (some longer than a window), LF or CR LF, with or without a
// final terminator.
std::string RandomText(std::size_t lines, const std::string& eol, bool finalTerminator, unsigned seed) {
    std::mt19937 random(seed);
    std::string text;
    for (std::size_t i = 0; i < lines; ++i) {
        // About one line in fifty is at least a whole window long and so cannot lie inside a
        // single one. The others have 0 to 199 characters, so empty lines occur too.
        const std::size_t length = random() % 50 == 0 ? kWindow + random() % 1000 : random() % 200;
        // The letter changes from line to line, so neighbouring lines that are swapped or cut
        // wrongly show up in the comparison. No letter can be taken for a terminator.
        text.append(length, static_cast<char>('a' + i % 26));
        if (i + 1 < lines || finalTerminator) text += eol;
    }
    return text;
}

// The expected digests come from a separate reference implementation, not from the engine's own
// code.
std::u16string Sha1Of(const std::string& bytes) {
    ReferenceSha1 sha;
    sha.Update(bytes.data(), bytes.size());
    return sha.Text();
}

// Sets up one split from input text to output folder. The constructor writes the input and fills
// the options; a test may then change options, context or plan, and Run uses them as they are at
// that moment.
struct SplitFixture {
    TempDir dir;
    SplitJob job;
    // Initialized from dir, so it has to stay declared after it.
    std::filesystem::path out = dir / "out";

    SplitOptions options;
    SplitRunContext context;

    SplitFixture(const std::string& input, SplitMode mode, std::uint64_t size,
                 LineTerminator terminator = LineTerminator::Lf) {
        std::filesystem::create_directory(out);
        WriteFile(dir / "data.csv", input);
        job.SetInputFile(U16(dir / "data.csv"));
        options = SplitRequest(dir / "data.csv", out, mode, size, terminator);
    }
    bool Run() { return job.Run(options, context); }
    bool CountLines() {
        // Works on a copy with only the mode changed, so the later plan and run still use the
        // split mode the fixture was made with.
        SplitOptions count = options;
        count.mode = SplitMode::CountLines;
        return job.Run(count, context);
    }
    void BuildPlan() { job.BuildPlan(options); }
    // Checks that the output directory holds exactly these parts under the numbered names.
    void ExpectParts(const std::vector<std::string>& parts, const std::vector<std::size_t>& numbers = {}) {
        std::vector<std::string> expectedNames;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            // Without given numbers the parts are 1, 2, 3 and so on. A test with deselected
            // sub-files passes the numbers that remain, because a sub-file keeps its number when
            // others are left out.
            const std::size_t number = numbers.empty() ? k + 1 : numbers[k];
            expectedNames.push_back(Numbered("data.csv", number));
            EXPECT_EQ(ReadFile(out / expectedNames.back()), parts[k]) << expectedNames.back();
        }
        // Comparing the whole listing also catches files that should not be there. The numbers
        // must be passed in rising order to match it.
        EXPECT_EQ(FileNames(out), expectedNames);
    }
};

TEST(SplitBySize, CutsLikeTheReferenceAcrossWindowSizes) {
    struct Case {
        std::size_t inputSize, subFileSize;
    };
    // The sizes sit on, just below and just above window edges, for the input as well as for the
    // sub-files. 30001 by 7 puts thousands of cuts into few windows: 4285 full sub-files and a
    // last one of 6 bytes. 700000 by 4000000 has no cut at all.
    const Case cases[] = {
        {1000000, 300000},
        {1, 1},
        {1, kWindow},
        {5 * kWindow, kWindow},
        {5 * kWindow + 3, kWindow},
        {2 * kWindow, 2 * kWindow},
        {3 * kWindow - 1, kWindow + 1},
        {700000, 4000000},
        {30001, 7},
        {kWindow + 5, 1000},
        {2 * kWindow, kWindow - 1},
        {1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.inputSize) + " by " + std::to_string(c.subFileSize));
        const std::string input = RandomBytes(c.inputSize, static_cast<unsigned>(c.inputSize));
        SplitFixture f(input, SplitMode::SplitBySize, c.subFileSize);
        RecordingProgress progress;
        f.context.progress = &progress;
        ASSERT_TRUE(f.Run()) << ToUtf8(f.job.LastErrorText());
        const auto parts = CutBySize(input, c.subFileSize);
        f.ExpectParts(parts);
        EXPECT_EQ(f.job.BytesRead(), input.size());
        EXPECT_EQ(f.job.BytesWritten(), input.size());
        // Rounded up, since a partly filled last window is still one step: 5 windows and 3 bytes
        // take 6 steps.
        const std::size_t windows = (input.size() + kWindow - 1) / kWindow;
        // The announced number of steps is the whole windows plus one. For 5 windows and 3 bytes
        // that is 6, the same as the steps taken; for exactly 5 windows it is also 6, one more
        // than the 5 taken.
        EXPECT_EQ(progress.starts, std::vector<std::uint32_t>{static_cast<std::uint32_t>(input.size() / kWindow + 1)});
        EXPECT_EQ(progress.steps, static_cast<int>(windows));
        // A detail beside each step: the input read so far and the sub-file being written,
        // never past the last one.
        ASSERT_EQ(progress.details.size(), windows);
        for (std::size_t w = 0; w < windows; ++w) {
            const ProgressDetail& d = progress.details[w];
            // The last window may be short, so the bytes done stop at the input size.
            const std::uint64_t read = std::min<std::uint64_t>((w + 1) * kWindow, input.size());
            EXPECT_EQ(d.bytesDone, read);
            EXPECT_EQ(d.bytesTotal, input.size());
            EXPECT_EQ(d.parts, parts.size());
            // With 300000-byte sub-files, three windows are 393216 bytes, and 393216 / 300000 + 1
            // gives part 2. When the input ends exactly on a cut the formula gives one too many,
            // for example 2 for a single full sub-file, so it is held to the number of parts.
            EXPECT_EQ(d.part, std::min<std::uint64_t>(read / c.subFileSize + 1, parts.size())) << w;
        }
    }
}

TEST(SplitByLines, CutsAfterTheLthTerminator) {
    using enum LineTerminator;
    struct Case {
        std::string input;
        std::uint64_t lines;
        LineTerminator terminator;
        std::vector<std::string> parts;
    };
    // With CR as the terminator, text with CR LF endings is cut between the two bytes: each LF
    // opens the next sub-file and the last one is an LF alone. An input that ends on a cut gets no
    // empty sub-file after it, and one without any terminator becomes a single sub-file.
    const Case cases[] = {
        {"a\nb\nc\nd\ne", 2, Lf, {"a\nb\n", "c\nd\n", "e"}},
        {"a\nb\nc\nd\ne\n", 2, Lf, {"a\nb\n", "c\nd\n", "e\n"}},
        {"a\r\nb\r\nc\r\n", 2, CrLf, {"a\r\nb\r\n", "c\r\n"}},
        {"a\r\nb\r\nc\r\n", 1, Cr, {"a\r", "\nb\r", "\nc\r", "\n"}},
        {"a\nb\n", 10, Lf, {"a\nb\n"}},
        {"\n\n\n", 1, Lf, {"\n", "\n", "\n"}},
        {"no terminator", 1, Lf, {"no terminator"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        SplitFixture f(c.input, SplitMode::SplitByLines, c.lines, c.terminator);
        ASSERT_TRUE(f.Run()) << ToUtf8(f.job.LastErrorText());
        f.ExpectParts(c.parts);
    }
}

TEST(SplitByLines, LargeTextsMatchTheReferenceCut) {
    using enum LineTerminator;
    struct Case {
        std::size_t lines;
        std::string eol;
        bool finalTerminator;
        std::uint64_t perSubFile;
        LineTerminator terminator;
    };
    // 3000 lines by 3000 must give a single sub-file, and 3000 by 1500 without a final terminator
    // ends the second one at the end of the input instead of at a line feed. 5000 lines by 1 cut
    // after each terminator.
    const Case cases[] = {
        {5000, "\n", true, 1, Lf},    {5000, "\n", false, 7, Lf},   {5000, "\r\n", true, 1000, CrLf},
        {5000, "\r\n", false, 3, Cr}, {3000, "\n", true, 3000, Lf}, {3000, "\n", false, 1500, Lf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.lines) + " lines by " + std::to_string(c.perSubFile));
        const std::string input =
            RandomText(c.lines, c.eol, c.finalTerminator, static_cast<unsigned>(c.lines + c.perSubFile));
        SplitFixture f(input, SplitMode::SplitByLines, c.perSubFile, c.terminator);
        ASSERT_TRUE(f.Run()) << ToUtf8(f.job.LastErrorText());
        // CR LF is cut at its LF, so the reference cut takes CR only for Cr and LF for the other
        // two.
        f.ExpectParts(CutByLines(input, c.perSubFile, c.terminator == Cr ? '\r' : '\n'));
        EXPECT_EQ(f.job.BytesWritten(), input.size());
    }
}

TEST(SplitDigests, InputAndSubFileDigestsWithAndWithoutPlan) {
    // Three windows and 100 bytes, cut by a window and 50 bytes, give three sub-files, the last
    // exactly one window long. Both cuts fall inside a window, so one window feeds two sub-file
    // digests.
    const std::string input = RandomBytes(3 * kWindow + 100, 3);
    const auto parts = CutBySize(input, kWindow + 50);
    for (bool withPlan : {false, true}) {
        SCOPED_TRACE(withPlan ? "with plan" : "without plan");
        SplitFixture f(input, SplitMode::SplitBySize, kWindow + 50);
        f.options.digestInput = true;
        f.options.digestSubFiles = true;
        if (withPlan) {
            f.BuildPlan();
            ASSERT_EQ(f.job.PlanCount(), parts.size());
            // Leaves out the middle sub-file. The input digest must still cover its bytes.
            f.job.SetEntrySelected(1, false);
        }
        ASSERT_TRUE(f.Run());
        EXPECT_EQ(f.job.InputDigestText(), Sha1Of(input));
        if (withPlan) {
            // With a plan, each digest is kept at its plan entry and a deselected entry has an
            // empty text. The separate list of digests is used only without a plan, which is why
            // its count is 0 here.
            for (std::uint32_t e = 0; e < parts.size(); ++e)
                EXPECT_EQ(f.job.EntryDigestText(e)->View(), e == 1 ? u"" : Sha1Of(parts[e])) << e;
            EXPECT_EQ(f.job.SubFileDigestCount(), 0u);
        } else {
            ASSERT_EQ(f.job.SubFileDigestCount(), parts.size());
            for (std::size_t k = 0; k < parts.size(); ++k) {
                EXPECT_EQ(ToUtf8(f.job.SubFileDigestName(k)), Numbered("data.csv", k + 1));
                EXPECT_EQ(f.job.SubFileDigestText(k), Sha1Of(parts[k]));
            }
        }
        // The digest list: the input first, then every planned (or, without plan, written) sub-file.
        std::u16string expected = U16(f.dir / "data.csv") + u"\t" + Sha1Of(input) + u"\r\n";
        // Each row is name, tab, digest, CR LF. A deselected entry keeps its row with nothing
        // after the tab, so the rows still match the plan one for one.
        for (std::size_t k = 0; k < parts.size(); ++k) {
            expected += FromUtf8(Numbered("data.csv", k + 1)) + u"\t" +
                        (withPlan && k == 1 ? std::u16string() : Sha1Of(parts[k])) + u"\r\n";
        }
        EXPECT_EQ(DigestListText(f.job.DigestRows().View()), expected);
    }
}

TEST(SplitDigests, ClipboardExportOfAFreshJobHasNothingToCopy) {
    // Open refuses, so the job must stop there; the other calls are present only because the
    // interface asks for them.
    struct RefusingClipboard : ClipboardSink {
        bool Open() override { return false; }
        void Empty() override {}
        bool Allocate(std::size_t) override { return false; }
        void Publish(std::u16string) override {}
        void Close() override {}
    } clipboard;
    SplitJob job;
    // With no input there are no rows, and this is found out before the clipboard is opened, since
    // the message is not the one about connecting.
    EXPECT_FALSE(job.CopyDigestsToClipboard(clipboard));
    EXPECT_EQ(job.LastErrorText(), u"No data to be copied.");
    // The path need not exist. Naming an input is enough to give the export a row, so the job now
    // gets as far as the clipboard and reports its refusal.
    job.SetInputFile(u"/some/input");
    EXPECT_FALSE(job.CopyDigestsToClipboard(clipboard));
    EXPECT_EQ(job.LastErrorText(), u"Failed to connect to Clipboard.");
}

TEST(SplitSelection, OnlySelectedSubFilesAreWrittenWithTheFullSplitsBytes) {
    const std::string input = RandomBytes(1000000, 11);
    const auto bySize = CutBySize(input, 300000);
    {
        SplitFixture f(input, SplitMode::SplitBySize, 300000);
        f.BuildPlan();
        ASSERT_EQ(f.job.PlanCount(), 4u);
        // Entries 0, 1 and 3 go, which leaves entry 2. Its file keeps number 3 and the bytes it
        // would have in a full split.
        for (std::uint32_t e : {0u, 1u, 3u}) f.job.SetEntrySelected(e, false);
        ASSERT_TRUE(f.Run());
        f.ExpectParts({bySize[2]}, {3});
        // Only the chosen sub-file counts as written, while the whole million bytes count as read.
        EXPECT_EQ(f.job.BytesWritten(), 300000u);
        EXPECT_EQ(f.job.BytesRead(), input.size());
    }
    const std::string text = RandomText(500, "\n", false, 5);
    const auto byLines = CutByLines(text, 100, '\n');
    ASSERT_EQ(byLines.size(), 5u);
    SplitFixture f(text, SplitMode::SplitByLines, 100);
    // Needed before BuildPlan in line mode, where an uncounted input would leave the plan empty.
    ASSERT_TRUE(f.CountLines());
    f.BuildPlan();
    ASSERT_EQ(f.job.PlanCount(), 5u);
    // The dropped entries alternate with the kept ones, so the run has to go from skipping to
    // writing and back while it keeps counting lines.
    for (std::uint32_t e : {0u, 2u, 4u}) f.job.SetEntrySelected(e, false);
    ASSERT_TRUE(f.Run());
    f.ExpectParts({byLines[1], byLines[3]}, {2, 4});
}

TEST(SplitSelection, FullPlanWritesWhatASplitWithoutPlanWrites) {
    // Exactly L lines per sub-file and then a last line without terminator: the plan must
    // make room for that line.
    const std::string text = RandomText(301, "\n", false, 9);
    SplitFixture f(text, SplitMode::SplitByLines, 100);
    ASSERT_TRUE(f.CountLines());
    // 301 lines without a final terminator hold 300 line feeds. Dividing 300 by 100 gives only 3,
    // so the plan needs a fourth entry for the last line.
    ASSERT_EQ(f.job.GetLineCount(), 300u);
    f.BuildPlan();
    ASSERT_EQ(f.job.PlanCount(), 4u);
    ASSERT_TRUE(f.Run());
    // The reference parts are those of a split without a plan, so a fully selected plan must
    // change nothing in names or contents.
    f.ExpectParts(CutByLines(text, 100, '\n'));
}

}  // namespace
}  // namespace qtxfs::test

namespace qtxfs::test {
namespace {

// Builds the expected results in the same form as the stand-alone channels report them; the reason
// stays empty unless the delivery failed.
DeliveryResult Result(std::uint64_t number, std::u16string name, DeliveryChannel channel, DeliveryState state,
                      std::u16string reason = {}) {
    DeliveryResult result;
    result.number = number;
    result.subFile = std::move(name);
    result.channel = channel;
    result.state = state;
    result.reason = std::move(reason);
    return result;
}

// Records the delivery calls and what each handed file carried.
struct RecordingDelivery : SubFileDelivery {
    std::vector<std::string> calls;
    std::vector<DeliveryResult> results;
    int runs = 0;
    int ended = 0;
    std::uint64_t announced = 0;
    std::u16string recordError;
    RunControl* cancelOnHand = nullptr;  // cancelled when the first file is handed
    void BeginRun(const DeliveryChoices&, const DeliveryRunInfo& info, const SplitRunContext&) override {
        // Counts the runs begun, so a test can tell that a split without delivery steps does not
        // start one at all.
        ++runs;
        announced = info.subFileCount;
    }
    void Hand(const FinishedSubFile& file) override {
        // The cancel comes first but the call is still recorded and answered below, so the file in
        // hand is delivered even though the split then stops.
        if (cancelOnHand) cancelOnHand->Cancel();
        // The file is read back from disk at this moment, so " size?" would show up in the record
        // if it were handed over before all its bytes were written. A SHA-1 in hex has 40
        // characters, which is the test for " digested".
        calls.push_back(
            std::to_string(file.number) + " " + ToUtf8(file.name) + " " + std::to_string(file.size) +
            (file.sha1.size() == 40 ? " digested" : "") +
            (std::to_string(ReadFile(ToUtf8(file.path)).size()) == std::to_string(file.size) ? "" : " size?"));
        // Other kinds, such as the digest file, are recorded as calls but give no results.
        if (file.kind != DeliveredFileKind::SubFile) return;
        // The e-mail of sub-file 3 is made to fail while its archive succeeds, so one file has
        // both outcomes.
        const DeliveryState mail = file.number == 3 ? DeliveryState::Failed : DeliveryState::Delivered;
        results.push_back(
            Result(file.number, std::u16string(file.name), DeliveryChannel::Archive, DeliveryState::Delivered));
        results.push_back(Result(file.number, std::u16string(file.name), DeliveryChannel::Email, mail,
                                 mail == DeliveryState::Failed ? u"the last channel failure" : u""));
    }
    std::vector<DeliveryResult> EndRun() override {
        // Counts the end of the run and gives the collected results over to the job.
        ++ended;
        return std::move(results);
    }
    std::u16string DeliveryRecordError() const override { return recordError; }
};

TEST(SplitDelivery, EveryWrittenSubFileIsHandedOnCompleteAndDigested) {
    TempDir dir;
    std::filesystem::create_directory(dir / "out");
    WriteFile(dir / "d", std::string(2500, 'x'));
    SplitJob job;
    SplitOptions options = SplitRequest(dir / "d", dir / "out", SplitMode::SplitBySize, 1000);
    RecordingDelivery delivery;
    job.SetDelivery(&delivery);
    job.BuildPlan(options);
    job.SetEntrySelected(1, false);
    // The first run has no delivery step switched on, so the delivery object, though set, must not
    // be called, not even to begin a run.
    ASSERT_TRUE(job.Run(options));
    EXPECT_TRUE(delivery.calls.empty());  // no delivery step switched on
    EXPECT_EQ(delivery.runs, 0);
    options.delivery.compress = true;
    options.digestSubFiles = true;
    options.writeDigestFile = true;
    // The same job runs again with the same plan, so sub-file 2 stays left out. 2500 bytes by 1000
    // leave number 1 with 1000 bytes and number 3 with 500. The digest file is handed last, with
    // number 0 and no digest of its own.
    ASSERT_TRUE(job.Run(options));
    EXPECT_EQ(delivery.runs, 1);
    EXPECT_EQ(delivery.announced, 2u);  // the selected entries
    // The digest file comes after the sub-files.
    EXPECT_EQ(delivery.calls,
              (std::vector<std::string>{"1 d.000001 1000 digested", "3 d.000003 500 digested",
                                        "0 d.sha1 " + std::to_string(ReadFile(dir / "out" / "d.sha1").size())}));
    // A failed e-mail is the run's last error text, and the run still succeeds.
    EXPECT_EQ(job.LastErrorText(), u"the last channel failure");
    // Every result the channels gave is kept, in order.
    const std::vector<DeliveryResult> expected = {
        Result(1, u"d.000001", DeliveryChannel::Archive, DeliveryState::Delivered),
        Result(1, u"d.000001", DeliveryChannel::Email, DeliveryState::Delivered),
        Result(3, u"d.000003", DeliveryChannel::Archive, DeliveryState::Delivered),
        Result(3, u"d.000003", DeliveryChannel::Email, DeliveryState::Failed, u"the last channel failure"),
    };
    EXPECT_EQ(job.Deliveries(), expected);
}

// A split that stops after its first sub-file still ends the delivery run: the file handed is
// delivered and its results, with what became of the record, reach the outcome.
TEST(SplitDelivery, ASplitThatStopsEarlyStillEndsTheDelivery) {
    struct Case {
        const char* what;
        bool cancel;  // else sub-file 2 cannot be created
        OutcomeKind kind;
    };
    for (const Case& c :
         {Case{"cancelled", true, OutcomeKind::Cancelled}, Case{"failed", false, OutcomeKind::Failed}}) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        std::filesystem::create_directory(dir / "out");
        WriteFile(dir / "d", std::string(2500, 'x'));
        // A directory that already has the name of sub-file 2 keeps the file from being created,
        // so the split fails right after the first one.
        if (!c.cancel) std::filesystem::create_directory(dir / "out" / "d.000002");
        SplitJob job;
        SplitOptions options = SplitRequest(dir / "d", dir / "out", SplitMode::SplitBySize, 1000);
        options.delivery.email = true;
        options.digestSubFiles = true;
        options.writeDigestFile = true;
        RunControl control;
        RecordingDelivery delivery;
        // A failure to write the delivery record is kept apart from the channel results and must
        // reach the outcome under its own field.
        delivery.recordError = u"/out/d.delivery: No space left on device";
        // The cancel happens while sub-file 1 is being handed over, so both cases stop with
        // exactly one file delivered.
        if (c.cancel) delivery.cancelOnHand = &control;
        job.SetDelivery(&delivery);
        ProgressTarget progress;
        // The worker runs the job and turns its end into an outcome, which is where the kind, the
        // deliveries and the record error are read from.
        const SplitOutcome outcome = RunSplitWorker(job, options, progress, control);
        EXPECT_EQ(outcome.kind, c.kind);
        EXPECT_EQ(delivery.runs, 1);
        // The end must be called once in both cases; without it the results for sub-file 1 would
        // be lost.
        EXPECT_EQ(delivery.ended, 1);
        // No digest file is handed: a stopped split writes none.
        EXPECT_EQ(delivery.calls, std::vector<std::string>{"1 d.000001 1000 digested"});
        // Sub-file 1 gives two results, archive first and e-mail second.
        ASSERT_EQ(outcome.deliveries.size(), 2u);
        EXPECT_EQ(outcome.deliveries[1].channel, DeliveryChannel::Email);
        EXPECT_EQ(outcome.deliveryRecordError, delivery.recordError);
    }
}

}  // namespace
}  // namespace qtxfs::test
