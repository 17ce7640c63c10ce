// What a qtxfs run tells besides its files: the progress line on a terminal (and only there,
// unless asked), the summary in its place, and the --json object, read by Python's parser.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

// These tests run the qtxfs program through a shell and judge it by its exit code, its output
// streams and the JSON it prints. Terminal behaviour goes through OnTerminal, and the merged
// output is searched for carriage returns, bars and summaries. JSON output is redirected into a
// file in the test's folder, where Shape checks its structure and Member its values. The steps of
// JsonOfEachCommand build on each other: the parts that split makes are merged, one is then
// removed for verify to miss, and repair brings it back, so their order matters.
std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// The standard fixes the sequence of mt19937 for a given seed, so a seed and size name the same
// bytes on each run. The cast keeps the low eight bits of each 32-bit number.
std::string Bytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

// The command on a pseudo-terminal `columns` wide: what the terminal showed (stdout and stderr
// together).
CommandResult OnTerminal(const std::string& arguments, int columns = 200) {
    // There are two layers of quoting: the paths in `arguments` are already quoted for the inner
    // shell, and ShellQuote wraps the whole script for the outer one. stty has to come before
    // exec, so that the width is set by the time qtxfs starts.
    return RunCommand(
        "python3 " + Q(std::filesystem::path(QTXFS_SOURCE_DIR) / "tests/support/on_terminal.py") + " '' '' sh -c " +
        ShellQuote("stty cols " + std::to_string(columns) + " && exec " + QtxfsProgram() + " " + arguments));
}

// Python's reading of a JSON text: its value with every string, number and list element
// replaced by its type, a list by its first element, so the shape of the object shows.
std::string Shape(const std::filesystem::path& json) {
    // The Python program stands in single quotes for the shell, so it must contain none itself. A
    // list such as [{"size": 5}, {"size": 7}] becomes [{"size": "int"}]: elements after the first
    // are not looked at. Null stays null and an empty list stays []. Python keeps the order of the
    // keys, so comparing a shape also pins the order of the members.
    const auto r = RunCommand(
        "python3 -c 'import json,sys\n"
        "def shape(v):\n"
        "    if isinstance(v, dict): return {k: shape(x) for k, x in v.items()}\n"
        "    if isinstance(v, list): return [shape(v[0])] if v else []\n"
        "    if v is None: return None\n"
        "    return type(v).__name__\n"
        "print(json.dumps(shape(json.load(open(sys.argv[1])))))' " +
        Q(json));
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so works
    // only in functions returning void. Text that is not valid JSON makes Python exit with an
    // error, which shows here.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return r.out;
}

// One member of the object, as Python writes it.
std::string Member(const std::filesystem::path& json, const std::string& path) {
    // `path` is a Python expression over the parsed object `d`, pasted into a single-quoted
    // program, so it may use double quotes but no single ones. print ends the result with a
    // newline, which is why the expected values end in one. An expression that raises prints no
    // value, so the comparison in the caller fails.
    return RunCommand("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); print(json.dumps(" + path + "))' " +
                      Q(json))
        .out;
}

// A text as Python's json.dumps writes it: enough for the ASCII texts compared here.
std::string JsonQuoted(const std::string& text) {
    // Only line feeds are escaped; a text with quotes, backslashes or other control characters
    // would not match Python's form. The newline after the closing quote is the one print adds in
    // Member.
    std::string quoted = "\"";
    for (char c : text) quoted += c == '\n' ? std::string("\\n") : std::string(1, c);
    return quoted + "\"\n";
}

// Each test gets its own folder and its own blob.bin, so files made by one test are not there for
// another.
class RunOutcome : public ::testing::Test {
protected:
    // 8 << 20 is 8,388,608 bytes, shown as 8.00 MiB, and cut at 1,048,576 bytes it gives exactly 8
    // sub-files. The progress and summary texts expected below rest on this size.
    void SetUp() override { WriteFile(dir / "blob.bin", Bytes(8 << 20, 1)); }
    TempDir dir;
};

TEST_F(RunOutcome, ProgressOnATerminalIsErasedAndSummedUp) {
    const auto split = OnTerminal("split " + Q(dir / "blob.bin") + " -o " + Q(dir / "a") + " --bytes 1048576");
    ASSERT_EQ(split.exitCode, 0) << split.out;
    EXPECT_NE(split.out.find("\r[#"), std::string::npos) << split.out;
    EXPECT_NE(split.out.find("  Splitting file ..."), std::string::npos) << split.out;
    EXPECT_NE(split.out.find(" of 8.00 MiB  part "), std::string::npos) << split.out;
    EXPECT_NE(split.out.find(" of 8"), std::string::npos) << split.out;
    // The last line drawn is blanked, and the summary is the last thing shown.
    const std::size_t summary = split.out.rfind("\rqtxfs split: 8 sub-files, 8.00 MiB in ");
    // Fatal, because the substr below would throw if the summary were not found.
    ASSERT_NE(summary, std::string::npos) << split.out;
    EXPECT_EQ(split.out.substr(summary - 2, 2), "  ");
    // Nothing is drawn after it (the pseudo-terminal may echo the newline the helper types).
    const std::string after = split.out.substr(split.out.find('\n', summary));
    EXPECT_EQ(after.find_first_not_of("\r\n"), std::string::npos) << after;

    // Only the first sub-file is named, so the 8 sub-files in the summary show that --series found
    // the other seven.
    const auto merge = OnTerminal("merge -o " + Q(dir / "joined") + " --series " + Q(dir / "a" / "blob.bin.000001"));
    ASSERT_EQ(merge.exitCode, 0) << merge.out;
    EXPECT_NE(merge.out.find("%  Merging files ..."), std::string::npos) << merge.out;
    EXPECT_NE(merge.out.find("\rqtxfs merge: 8 sub-files, 8.00 MiB in "), std::string::npos) << merge.out;

    // On a narrow terminal no drawing reaches the last column (it would wrap).
    const auto narrow = OnTerminal("split " + Q(dir / "blob.bin") + " -o " + Q(dir / "b") + " --bytes 1048576", 60);
    ASSERT_EQ(narrow.exitCode, 0) << narrow.out;
    std::size_t frames = 0;
    // A frame is the text from one carriage return up to the next carriage return or line feed. In
    // "\rabc\r" the first is at 0 and the next at 4, so the frame is 4 - 0 - 1 = 3 long. The
    // search moves on by carriage returns only, so text that follows a bare line feed is not
    // measured.
    for (std::size_t at = narrow.out.find('\r'); at != std::string::npos; ++frames) {
        const std::size_t next = narrow.out.find_first_of("\r\n", at + 1);
        // 59 is the width of 60 less the last column. A frame with no end after it is measured to
        // the end of the output.
        EXPECT_LE((next == std::string::npos ? narrow.out.size() : next) - at - 1, 59u) << narrow.out;
        at = narrow.out.find('\r', at + 1);
    }
    // Without this the loop would pass on output that held no drawing at all.
    EXPECT_GT(frames, 2u);
    // At this width the part number follows the label directly; the byte counts seen between them
    // at 200 columns are left out.
    EXPECT_NE(narrow.out.find("%  Splitting file ...  part 1 of 8"), std::string::npos) << narrow.out;

    // The terminal shows both streams together, so the count itself may appear here; only the
    // summary and the bar's bracket are ruled out.
    const auto quiet = OnTerminal("count --quiet " + Q(dir / "blob.bin"));
    ASSERT_EQ(quiet.exitCode, 0) << quiet.out;
    EXPECT_EQ(quiet.out.find("qtxfs count"), std::string::npos) << quiet.out;
    EXPECT_EQ(quiet.out.find('['), std::string::npos) << quiet.out;
}

TEST_F(RunOutcome, ProgressElsewhereOnlyWhenAsked) {
    const auto plain = RunCommand(QtxfsProgram() + " count " + Q(dir / "blob.bin"));
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    // The summary belongs to the progress display: without a terminal or --progress, standard
    // error stays empty.
    EXPECT_EQ(plain.err, "");
    const auto forced = RunCommand(QtxfsProgram() + " count --progress " + Q(dir / "blob.bin"));
    ASSERT_EQ(forced.exitCode, 0) << forced.err;
    // Progress goes to standard error alone, so a script that reads the count gets the same text
    // either way.
    EXPECT_EQ(forced.out, plain.out);
    // rfind with position 0 can match only at the start, so this asks whether the text begins with
    // a drawing.
    EXPECT_EQ(forced.err.rfind("\r[", 0), 0u) << forced.err;
    EXPECT_NE(forced.err.find("\rqtxfs count: 8.00 MiB in "), std::string::npos) << forced.err;
    EXPECT_EQ(forced.err.back(), '\n');
    // --quiet wins.
    EXPECT_EQ(RunCommand(QtxfsProgram() + " count --progress --quiet " + Q(dir / "blob.bin")).err, "");
}

TEST_F(RunOutcome, JsonOfEachCommand) {
    // The two endings an object can have in these shapes: without messages, and with at least one.
    // Shape keeps only the first element, so ["str"] does not prove that there is just one.
    const std::string kMessages = "\"exit_status\": \"int\", \"ok\": \"bool\", \"messages\": []";
    const std::string kOneMessage = "\"exit_status\": \"int\", \"ok\": \"bool\", \"messages\": [\"str\"]";
    const std::string kFile = "{\"name\": \"str\", \"size\": \"int\", \"sha1\": \"str\"}";
    WriteFile(dir / "small.bin", Bytes(600000, 2));
    // Standard output goes to a file for Shape and Member to read, which leaves r.err as the
    // stream to check directly.
    const auto run = [&](const std::string& arguments, const std::string& name) {
        const auto r = RunCommand(QtxfsProgram() + " " + arguments + " > " + Q(dir / name));
        return r;
    };

    auto r = run("split " + Q(dir / "small.bin") + " -o " + Q(dir / "parts") +
                     " --bytes 250000 --sha1 --sha1-subfiles --recovery 50 --json",
                 "split.json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Shape(dir / "split.json"),
              "{\"command\": \"str\", \"input\": \"str\", \"output\": \"str\", \"sub_files\": [" + kFile +
                  "], \"input_sha1\": \"str\", \"digest_file\": \"str\", \"recovery_files\": [" + kFile +
                  "], \"deliveries\": [], " + kOneMessage + "}\n");
    EXPECT_EQ(Member(dir / "split.json", "[f[\"name\"] for f in d[\"sub_files\"]]"),
              "[\"small.bin.000001\", \"small.bin.000002\", \"small.bin.000003\"]\n");
    // 600,000 bytes cut at 250,000 give two full sub-files and a last one of 600,000 - 2 * 250,000
    // = 100,000.
    EXPECT_EQ(Member(dir / "split.json", "[f[\"size\"] for f in d[\"sub_files\"]]"), "[250000, 250000, 100000]\n");
    // An independent digest to compare with; the first 40 characters of the line are the SHA-1 in
    // hex.
    const std::string sha1sum = RunCommand("sha1sum " + Q(dir / "parts" / "small.bin.000002")).out.substr(0, 40);
    EXPECT_EQ(Member(dir / "split.json", "d[\"sub_files\"][1][\"sha1\"]"), "\"" + sha1sum + "\"\n");
    // No progress and no digest lines; the one message (what recovery data was made) is in both.
    EXPECT_EQ(r.err.rfind("qtxfs split: recovery data: ", 0), 0u) << r.err;
    // The message in the object has no line end, so one is added before comparing. Since the whole
    // of r.err is compared, a progress drawing or a digest line on standard error would fail here
    // too.
    EXPECT_EQ(Member(dir / "split.json", "d[\"messages\"][0] + \"\\n\""), JsonQuoted(r.err));

    // This has to run while all three sub-files exist, before the second is removed below.
    r = run("merge -o " + Q(dir / "joined") + " " + Q(dir / "parts" / "small.bin.sha1") + " --sha1 --json",
            "merge.json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Shape(dir / "merge.json"), "{\"command\": \"str\", \"output\": \"str\", \"sub_files\": [" + kFile +
                                             "], \"output_sha1\": \"str\", \"digests_checked\": \"bool\", "
                                             "\"deleted\": \"int\", " +
                                             kMessages + "}\n");
    // The digest of the output must not be that of the first sub-file.
    EXPECT_EQ(Member(dir / "merge.json", "d[\"output_sha1\"] == d[\"sub_files\"][0][\"sha1\"]"), "false\n");

    // With the second sub-file gone, verify has something to report and repair something to
    // rebuild.
    std::filesystem::remove(dir / "parts" / "small.bin.000002");
    r = run("verify --json " + Q(dir / "parts" / "small.bin.sha1"), "verify.json");
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(Shape(dir / "verify.json"),
              "{\"command\": \"str\", \"digest_files\": [{\"digest_file\": \"str\", \"error\": null, \"files\": "
              "[{\"name\": \"str\", \"result\": \"str\", \"failed\": \"bool\"}], \"recovery\": {\"file\": \"str\", "
              "\"repairable\": \"bool\", \"blocks_missing\": \"int\", \"recovery_blocks\": \"int\"}}], " +
                  kMessages + "}\n");
    // The whole file's line may be missing at the receiver without failing.
    EXPECT_EQ(Member(dir / "verify.json",
                     "[d[\"digest_files\"][0][\"files\"][0][\"failed\"]] + [(f[\"name\"], f[\"result\"]) for f in "
                     "d[\"digest_files\"][0][\"files\"][1:4]]"),
              "[false, [\"small.bin.000001\", \"ok\"], [\"small.bin.000002\", \"missing\"], [\"small.bin.000003\", "
              "\"ok\"]]\n");
    EXPECT_EQ(Member(dir / "verify.json", "d[\"digest_files\"][0][\"recovery\"][\"repairable\"]"), "true\n");

    r = run("repair --json " + Q(dir / "parts" / "small.bin.par2"), "repair.json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(Shape(dir / "repair.json"),
              "{\"command\": \"str\", \"recovery_file\": \"str\", \"files\": [{\"name\": \"str\", \"size\": \"int\", "
              "\"found\": \"str\", \"blocks\": \"int\", \"good_blocks\": \"int\", \"found_as\": null, \"repaired\": "
              "\"bool\"}], \"blocks_missing\": \"int\", \"recovery_blocks\": \"int\", \"repaired\": \"int\", "
              "\"whole\": \"bool\", " +
                  kMessages + "}\n");
    // Sorted by name, so the order in which repair lists the files does not matter. Only the
    // removed sub-file is missing and repaired; the others are complete and left alone.
    EXPECT_EQ(Member(dir / "repair.json", "sorted([f[\"name\"], f[\"found\"], f[\"repaired\"]] for f in d[\"files\"])"),
              "[[\"small.bin.000001\", \"complete\", false], [\"small.bin.000002\", \"missing\", true], "
              "[\"small.bin.000003\", \"complete\", false]]\n");

    // Packing is a delivery channel: one result per sub-file.
    r = run(
        "split " + Q(dir / "small.bin") + " -o " + Q(dir / "packed") + " --bytes 400000 --compress --format zip --json",
        "packed.json");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The full values are compared here, not the shape, so the number and order of the deliveries
    // count: 600,000 bytes cut at 400,000 make two sub-files.
    EXPECT_EQ(Member(dir / "packed.json", "d[\"deliveries\"]"),
              "[{\"channel\": \"archive\", \"file\": \"small.bin.000001\", \"kind\": \"sub-file\", \"target\": \"" +
                  (dir / "packed" / "small.bin.000001.zip").string() +
                  "\", \"result\": \"delivered\", \"reason\": null, \"attempts\": 1}, {\"channel\": \"archive\", "
                  "\"file\": \"small.bin.000002\", \"kind\": \"sub-file\", \"target\": \"" +
                  (dir / "packed" / "small.bin.000002.zip").string() +
                  "\", \"result\": \"delivered\", \"reason\": null, \"attempts\": 1}]\n");

    // A failure: the message goes to stderr and into the object.
    r = run("--config " + Q(dir / "none.cfg") + " deliver --json --email " + Q(dir / "parts" / "small.bin.sha1"),
            "deliver.json");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(Member(dir / "deliver.json", "[d[\"command\"], d[\"exit_status\"], d[\"ok\"]]"),
              "[\"deliver\", 1, false]\n");
    // Compares the list with a list built from its own first element, so it holds exactly one
    // message whatever the wording. The substr drops the newline that print added.
    EXPECT_EQ(Member(dir / "deliver.json", "d[\"messages\"]"),
              "[" +
                  Member(dir / "deliver.json", "d[\"messages\"][0]")
                      .substr(0, Member(dir / "deliver.json", "d[\"messages\"][0]").size() - 1) +
                  "]\n");
    EXPECT_NE(r.err.find("qtxfs deliver: "), std::string::npos);

    // Standard output cannot carry both.
    r = run("merge --json -o - " + Q(dir / "parts" / "small.bin.sha1"), "stdout.json");
    // A usage error still leaves an object on standard output, and the check below reads the
    // message from it.
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(Member(dir / "stdout.json", "d[\"messages\"]"),
              "[\"qtxfs merge: --json and -o - both want standard output\"]\n");
}

// Whatever goes wrong, each line on stderr says which command speaks (a usage error adds the
// usage line, which names it too).
TEST_F(RunOutcome, EveryMessageStartsWithTheCommandsName) {
    // The length is given because the text contains zero bytes, at the first of which a plain C
    // string would end: FF FE, 'a' 0, '\n' 0 make 6 bytes. The literal is split because in "\xFEa"
    // the 'a' would be read as a further hex digit.
    WriteFile(dir / "utf16", std::string("\xFF\xFE"
                                         "a\0\n\0",
                                         6));
    WriteFile(dir / "bad.sha1", "not a digest line\n");
    const std::string missing = Q(dir / "missing");
    const struct {
        const char* command;
        std::string arguments;
    } cases[] = {
        {"sha1", missing},
        {"count", missing},
        {"count", Q(dir / "utf16")},
        {"plan", Q(dir / "utf16") + " --lines 2"},
        {"split", Q(dir / "utf16") + " --lines 2 -o " + Q(dir / "out")},
        {"split", Q(dir / "blob.bin") + " --bytes 0 -o " + Q(dir / "out")},
        {"merge", "-o " + Q(dir / "joined") + " " + missing},
        {"merge", "-o " + Q(dir / "joined") + " " + Q(dir / "bad.sha1")},
        {"verify", Q(dir / "bad.sha1") + " " + missing},
        {"repair", missing},
        {"repair", Q(dir / "blob.bin")},
        {"deliver", "--email " + missing},
        {"config", "get NO_SUCH_KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.arguments);
        // Standard input is empty, so a command that reads it ends at once instead of waiting.
        // none.cfg is not created by this test.
        const auto r = RunCommand(QtxfsProgram() + " --config " + Q(dir / "none.cfg") + " " + c.command + " " +
                                  c.arguments + " < /dev/null");
        EXPECT_NE(r.exitCode, 0);
        // Without any output the loop below would check nothing and pass.
        ASSERT_FALSE(r.err.empty());
        const std::string prefix = std::string("qtxfs ") + c.command + ": ";
        std::size_t start = 0;
        // Each pass takes the text up to a line feed and sets `start` just behind it. For "a\nb"
        // it stops with start at 2 while the size is 3, so an unfinished last line shows in the
        // comparison after the loop.
        for (std::size_t end; (end = r.err.find('\n', start)) != std::string::npos; start = end + 1) {
            const std::string line = r.err.substr(start, end - start);
            if (line.rfind("usage: qtxfs " + std::string(c.command) + " ", 0) == 0) continue;
            EXPECT_EQ(line.rfind(prefix, 0), 0u) << line;
        }
        EXPECT_EQ(start, r.err.size());  // the last line is ended too
    }
}

}  // namespace
}  // namespace qtxfs::test
