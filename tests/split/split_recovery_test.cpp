// Recovery files made by a split, checked by the independent par2 tool: the set verifies in the
// output folder, the digest file lists the recovery files and checks, earlier recovery files of
// the name are refused or replaced like earlier numbered files, a cancel leaves none, and bad
// options are refused before anything is written.
#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "engine/split/recovery_file_names.h"
#include "platform/run_control.h"
#include "tests/split/split_test_support.h"

namespace qtxfs::test {
namespace {

namespace fs = std::filesystem;

// Paths go into shell command lines, so each one is quoted here before it is joined to the rest.
std::string Q(const fs::path& p) { return ShellQuote(p.string()); }

// The generator is seeded, so the same size and seed give the same bytes on each run and a failure
// can be repeated. The cast keeps the low byte of each number drawn.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& b : bytes) b = static_cast<char>(random());
    return bytes;
}

// Filters the directory listing with the engine's own name test, so these tests and the splitter
// agree on what counts as a recovery file of the base name. The order of the listing is kept,
// which lets results be compared as whole vectors.
std::vector<std::string> RecoveryNames(const fs::path& dir, const std::string& base) {
    std::vector<std::string> names;
    for (const std::string& name : FileNames(dir))
        if (IsRecoveryFileName(FromUtf8(name), FromUtf8(base))) names.push_back(name);
    return names;
}

// Runs the real program through the shell: inputs lie in the temporary directory and the output
// goes to its "out" folder, so an empty "out" proves that a refused split wrote nothing. Tests
// that split several times empty the folder between cases.
class SplitRecovery : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directory(out()); }
    fs::path out() const { return tmp.Path() / "out"; }
    fs::path Input(const std::string& name, std::size_t size, unsigned seed = 7) {
        WriteFile(tmp / name, RandomBytes(size, seed));
        return tmp / name;
    }
    // The --config option is global and has to stand before the command word. The args string is
    // passed unquoted so that the shell splits it into separate options, which means a value in it
    // must not need quoting.
    CommandResult Split(const fs::path& input, const std::string& args, const std::string& config = {}) {
        const std::string global = config.empty() ? "" : " --config " + Q(config);
        return RunCommand(QtxfsProgram() + global + " split " + Q(input) + " -o " + Q(out()) + " --quiet " + args);
    }
    // The command runs inside the output folder because the recovery set and the digest file name
    // their files without a directory.
    CommandResult InOut(const std::string& command) { return RunCommand("cd " + Q(out()) + " && " + command); }

    TempDir tmp;
};

// Sub-file sizes that are and are not multiples of the block size, a last sub-file shorter than
// one block, a one-byte input, several shapes of volumes: par2 verifies every set, and the
// digest file lists the recovery files after the sub-files.
TEST_F(SplitRecovery, Par2VerifiesTheSetAndTheDigestFileChecks) {
    struct Case {
        const char* what;
        std::size_t inputSize;
        std::string args;
    };
    // Most cases differ in how blocks fit the sub-files. For example 250001 bytes by 100000 leave
    // a last sub-file of 50001 bytes, which is 12 blocks of 4096 and 849 bytes over, and 100000 is
    // no multiple of 4096 either. The last case limits the memory to 16K, far less than its 20
    // recovery blocks of 4096 bytes take together.
    const Case cases[] = {
        {"10 %, default block size", 300000, "--kb 100 --recovery 10"},
        {"blocks not filling the sub-files, a short last sub-file", 250001,
         "--bytes 100000 --recovery-blocks 5 "
         "--block-size 4K"},
        {"equal volumes", 200000, "--kb 64 --recovery 30 --block-size 1024 --recovery-files 3"},
        {"a one-byte input", 1, "--bytes 1000 --recovery 100"},
        {"little memory: several passes", 300000, "--kb 100 --recovery-blocks 20 --block-size 4096 --memory 16K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder is emptied for each case, because recovery files left by the case before
        // would count as stale and make this split refuse.
        fs::remove_all(out());
        fs::create_directory(out());
        const fs::path input = Input("data.bin", c.inputSize);
        const CommandResult split = Split(input, c.args + " --sha1-subfiles");
        ASSERT_EQ(split.exitCode, 0) << split.err;
        // The summary line goes to standard error and appears even though --quiet is given.
        EXPECT_NE(split.err.find("qtxfs split: recovery data: "), std::string::npos) << split.err;
        const std::vector<std::string> recovery = RecoveryNames(out(), "data.bin");
        // A set has the index file data.bin.par2 and at least one volume that holds recovery
        // blocks, hence two or more names.
        ASSERT_GE(recovery.size(), 2u);
        EXPECT_NE(std::find(recovery.begin(), recovery.end(), "data.bin.par2"), recovery.end());

        const CommandResult verify = InOut("par2 verify -q data.bin.par2");
        EXPECT_EQ(verify.exitCode, 0) << verify.out << verify.err;
        const std::string digestFile = ReadFile(out() / "data.bin.sha1");
        // The first mention of a recovery file is compared with the last mention of a sub-file, so
        // one comparison proves that all sub-files come before all recovery files. The pattern
        // with four zeros fits here because no case makes a hundred sub-files.
        const std::size_t par2Line = digestFile.find(".par2");
        const std::size_t lastSubFile = digestFile.rfind("data.bin.0000");
        ASSERT_NE(par2Line, std::string::npos) << digestFile;
        EXPECT_GT(par2Line, lastSubFile) << digestFile;
        // Two spaces between digest and name are the line format that sha1sum reads. The newline
        // in the pattern stops one name from matching as the beginning of a longer one.
        for (const std::string& name : recovery)
            EXPECT_NE(digestFile.find("  " + name + "\n"), std::string::npos) << name << " in " << digestFile;
        // With --ignore-missing, sha1sum passes over listed files that it does not find in this
        // folder; the ones it finds must match.
        const CommandResult check = InOut("sha1sum -c --ignore-missing data.bin.sha1");
        EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    }
}

// A split of chosen sub-files covers the whole series with its recovery data: the others must be
// there already, or it refuses before it writes.
TEST_F(SplitRecovery, ASplitOfChosenSubFilesNeedsTheRestOfTheSeries) {
    const fs::path input = Input("data.bin", 300000);
    // Only sub-file 2 is chosen and the folder is empty, so sub-files 1 and 3 cannot be covered.
    // The message names the first one that is missing.
    CommandResult r = Split(input, "--kb 100 --only 2 --recovery 10");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("data.bin.000001, which this split leaves out, is not in"), std::string::npos) << r.err;
    EXPECT_TRUE(FileNames(out()).empty());

    // A plain split puts all three sub-files in place. The second split then writes only number 2
    // again and can make recovery data for the whole series, which par2 confirms by verifying all
    // three.
    ASSERT_EQ(Split(input, "--kb 100").exitCode, 0);
    r = Split(input, "--kb 100 --only 2 --recovery 10");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(InOut("par2 verify -q data.bin.par2").exitCode, 0);
}

// Recovery files of an earlier split of the name that this split would not write again are
// stale: refused, or removed with --replace; the ones it writes again are simply replaced.
TEST_F(SplitRecovery, EarlierRecoveryFilesAreRefusedOrReplaced) {
    struct Case {
        const char* what;
        std::string first, second;
        bool refused;
    };
    // Three recovery blocks fit in the volumes vol0+1 and vol1+2, while ten need further volumes.
    // Going from ten to three therefore leaves volumes that the new split would not write again,
    // and that is what makes them stale.
    const Case cases[] = {
        {"the same recovery data again", "--recovery-blocks 10", "--recovery-blocks 10", false},
        {"fewer volumes", "--recovery-blocks 10", "--recovery-blocks 3", true},
        {"no recovery data now", "--recovery 10", "", true},
    };
    const fs::path input = Input("data.bin", 300000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(out());
        fs::create_directory(out());
        ASSERT_EQ(Split(input, "--kb 100 --block-size 4K " + c.first).exitCode, 0);
        const std::vector<std::string> before = RecoveryNames(out(), "data.bin");
        // A --block-size without recovery data is itself refused as a wrong option, with exit code
        // 2, so it must be left out in the case that asks for none. Otherwise the test would see
        // the wrong refusal.
        const std::string blockSize = c.second.empty() ? "" : " --block-size 4K ";
        CommandResult r = Split(input, "--kb 100" + blockSize + c.second);
        if (!c.refused) {
            EXPECT_EQ(r.exitCode, 0) << r.err;
            // Same options, same volume names: nothing is stale, so no --replace is needed and the
            // set of names stays as it was.
            EXPECT_EQ(RecoveryNames(out(), "data.bin"), before);
            EXPECT_EQ(InOut("par2 verify -q data.bin.par2").exitCode, 0);
            continue;
        }
        // Exit code 1 is a split refused because of what it found, as opposed to 2 for options
        // that are wrong in themselves. The message also has to tell the user about --replace.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find("recovery file"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--replace"), std::string::npos) << r.err;
        EXPECT_EQ(RecoveryNames(out(), "data.bin"), before) << "a refused split leaves them";

        // With --replace the same split goes through, and it reports the removed files even under
        // --quiet.
        r = Split(input, "--kb 100 --replace" + blockSize + c.second);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find("recovery file(s) of an earlier split"), std::string::npos) << r.err;
        const std::vector<std::string> after = RecoveryNames(out(), "data.bin");
        if (c.second.empty()) {
            EXPECT_TRUE(after.empty());
        } else {
            // The stale volumes are gone, so the list of names must differ. The verify after it
            // shows that the new set is complete without them.
            EXPECT_NE(after, before);
            EXPECT_EQ(InOut("par2 verify -q data.bin.par2").exitCode, 0);
        }
    }
}

// Options that cannot make recovery data are refused with the reason, before anything is written.
TEST_F(SplitRecovery, BadRecoveryOptionsAreRefused) {
    struct Case {
        std::string args;
        std::string said;
    };
    // Several cases sit just past a limit, such as 101 percent, 0 blocks and 32769 blocks. The
    // last three give a setting for recovery data while none is asked for; --recovery 0 counts as
    // none, so --recovery-files 2 has nothing to apply to.
    const Case cases[] = {
        {"--recovery 101", "--recovery takes a percentage from 0 to 100"},
        {"--recovery ten", "--recovery takes a percentage"},
        {"--recovery -5", "--recovery takes a percentage"},
        {"--recovery-blocks 0", "--recovery-blocks takes a count from 1 to 32768"},
        {"--recovery-blocks 32769", "--recovery-blocks takes a count from 1 to 32768"},
        {"--recovery 10 --recovery-blocks 4", "give only one of --recovery and --recovery-blocks"},
        {"--recovery 10 --block-size 6", "multiple of 4"},
        {"--recovery 10 --block-size 4X", "--block-size 4X: "},
        {"--recovery 10 --block-size 0", "--block-size 0: a size must be more than zero"},
        {"--recovery 10 --recovery-files 0", "--recovery-files takes a count"},
        {"--recovery 10 --memory 1.5M", "--memory 1.5M: a size is a whole number"},
        {"--block-size 4K", "--block-size needs recovery data"},
        {"--recovery 0 --recovery-files 2", "--recovery-files needs recovery data"},
        {"--memory 64M", "--memory needs recovery data"},
    };
    const fs::path input = Input("data.bin", 1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = Split(input, "--kb 100 " + c.args);
        // These errors can be seen from the command line alone, which is why the exit code is 2 in
        // each case.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_TRUE(FileNames(out()).empty());
    }
}

// A choice the sub-files cannot meet is known from their sizes: refused before one is written.
TEST_F(SplitRecovery, AChoiceTheSubFilesCannotMeetIsRefusedBeforeWriting) {
    struct Case {
        std::string args;
        std::string said;
    };
    // Blocks of 4 bytes would cut 300000 bytes into 75000 blocks, more than the 32768 a PAR2 set
    // can hold. In the second case five volumes cannot each get a block when there are only three.
    const Case cases[] = {
        {"--recovery 10 --block-size 4", "choose a larger block size"},
        {"--recovery-blocks 3 --recovery-files 5", "recovery files cannot share 3 recovery blocks"},
    };
    const fs::path input = Input("data.bin", 300000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const CommandResult r = Split(input, "--kb 100 " + c.args);
        // The options are well formed and fail only against this input, so the exit code is 1 and
        // not 2.
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
        EXPECT_TRUE(FileNames(out()).empty());
    }
}

// RECOVERY_PERCENT is the split's default; --recovery 0 makes none whatever it says.
TEST_F(SplitRecovery, TheConfiguredPercentageIsTheDefault) {
    // The configuration file lies in the test's own directory and is handed to each command, so
    // the percentage reaches only the splits run with it.
    const fs::path config = tmp / "qtxfs.xml";
    const CommandResult set = RunCommand(QtxfsProgram() + " --config " + Q(config) + " config set RECOVERY_PERCENT 10");
    ASSERT_EQ(set.exitCode, 0) << set.err;
    const fs::path input = Input("data.bin", 300000);
    // No recovery option is given, so the recovery files found next can only come from the
    // configured 10 percent.
    ASSERT_EQ(Split(input, "--kb 100", config.string()).exitCode, 0);
    EXPECT_FALSE(RecoveryNames(out(), "data.bin").empty());
    EXPECT_EQ(InOut("par2 verify -q data.bin.par2").exitCode, 0);

    // The first set has to go before the second split: it would be stale for a split that makes no
    // recovery data, and the split would be refused.
    fs::remove_all(out());
    fs::create_directory(out());
    ASSERT_EQ(Split(input, "--kb 100 --recovery 0", config.string()).exitCode, 0);
    EXPECT_TRUE(RecoveryNames(out(), "data.bin").empty());
}

// With the archive channel, each recovery file is packed beside itself after the sub-files, and
// the delivery record lists it as a recovery file.
TEST_F(SplitRecovery, TheArchiveChannelPacksTheRecoveryFilesAfterTheSubFiles) {
    const fs::path input = Input("data.bin", 300000);
    const CommandResult r = Split(input, "--kb 100 --sha1-subfiles --compress --format zip --recovery-blocks 3");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> recovery = RecoveryNames(out(), "data.bin");
    // A volume name carries the number of its first block and its block count: vol0+1 holds block
    // 0 and vol1+2 holds blocks 1 and 2, which makes up the three asked for.
    ASSERT_EQ(recovery, (std::vector<std::string>{"data.bin.par2", "data.bin.vol0+1.par2", "data.bin.vol1+2.par2"}));
    std::vector<std::string> lines;  // "channel result kind file" of each record line
    std::istringstream record(ReadFile(out() / "data.bin.delivery"));
    for (std::string line; std::getline(record, line);) {
        // Blank lines and lines that begin with # are not delivery entries.
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        // The fields are separated by tabs and read in the order of the record. The time has to be
        // read to get past it, but it is left out of the compared text because it changes from run
        // to run.
        std::string time, channel, result, kind, file;
        std::getline(fields, time, '\t');
        std::getline(fields, channel, '\t');
        std::getline(fields, result, '\t');
        std::getline(fields, kind, '\t');
        std::getline(fields, file, '\t');
        lines.push_back(channel + " " + result + " " + kind + " " + file);
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "archive delivered sub-file data.bin.000001", "archive delivered sub-file data.bin.000002",
                         "archive delivered sub-file data.bin.000003", "archive delivered recovery data.bin.par2",
                         "archive delivered recovery data.bin.vol0+1.par2",
                         "archive delivered recovery data.bin.vol1+2.par2"}));
    // Each archive is named after the recovery file with .zip added and lies next to it. Listing
    // it proves both that it is a readable archive and that the right file is inside.
    for (const std::string& name : recovery) {
        const CommandResult listed = RunCommand("unzip -l " + Q(out() / (name + ".zip")));
        EXPECT_EQ(listed.exitCode, 0) << name;
        EXPECT_NE(listed.out.find(name), std::string::npos) << listed.out;
    }
    // The recovery files themselves stay as they are.
    EXPECT_EQ(InOut("par2 verify -q data.bin.par2").exitCode, 0);
}

// plan --recovery says what the split then makes, and counts its bytes on the high side (the
// free-space check counts them so).
TEST_F(SplitRecovery, ThePlanSaysWhatTheSplitMakes) {
    const fs::path input = Input("data.bin", 300000);
    const std::string options = " --kb 100 --recovery 10 --block-size 4K";
    // The plan command prints the sub-file names on standard output and the recovery summary on
    // standard error, so the list of names stays usable by other programs.
    const CommandResult plan = RunCommand(QtxfsProgram() + " plan " + Q(input) + options);
    ASSERT_EQ(plan.exitCode, 0) << plan.err;
    EXPECT_EQ(plan.out, "data.bin.000001\ndata.bin.000002\ndata.bin.000003\n");
    // 300000 bytes are a little over 73 blocks of 4096, and ten percent of that gives 7 recovery
    // blocks. They are spread as 1 + 2 + 4 over three volumes, and with the index file that makes
    // 4 files.
    const std::string said =
        "recovery data: 7 blocks of 4 KiB in 4 files (data.bin.par2, data.bin.vol0+1.par2, "
        "data.bin.vol1+2.par2 and 1 more)";
    EXPECT_NE(plan.err.find("qtxfs plan: " + said + ", about "), std::string::npos) << plan.err;

    const CommandResult split = Split(input, options);
    ASSERT_EQ(split.exitCode, 0) << split.err;
    EXPECT_NE(split.err.find("qtxfs split: " + said), std::string::npos) << split.err;
    // The real sizes on disk are added up to compare with the figure that the plan announced.
    std::uint64_t made = 0;
    for (const std::string& name : RecoveryNames(out(), "data.bin")) made += fs::file_size(out() / name);
    // The 8 is the length of the searched text ", about ", so the index points at the first digit.
    const std::size_t about = plan.err.find(", about ") + 8;
    std::string digits;
    // Reads up to the next space and drops the grouping commas, so "12,345 " becomes 12345. The
    // announced figure may be above the real total but not below it.
    for (std::size_t i = about; i < plan.err.size() && plan.err[i] != ' '; ++i)
        if (plan.err[i] != ',') digits += plan.err[i];
    EXPECT_GE(std::stoull(digits), made) << plan.err;

    // The plan refuses a block size that is too small with the same message and exit code as the
    // split does.
    const CommandResult tooMany = RunCommand(QtxfsProgram() + " plan " + Q(input) +
                                             " --kb 100 --recovery 5 "
                                             "--block-size 4");
    EXPECT_EQ(tooMany.exitCode, 1);
    EXPECT_NE(tooMany.err.find("choose a larger block size"), std::string::npos) << tooMany.err;
}

// A root test run mounts a one-megabyte tmpfs: the room a split needs counts its recovery data.
TEST_F(SplitRecovery, TheFreeSpaceCheckCountsTheRecoveryData) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
    const fs::path small = tmp / "small";
    fs::create_directory(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m") != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
    // The destructor unmounts on each way out of the test, including a failed check. It runs at
    // the end of the test body, before the fixture and its temporary directory are destroyed, so
    // the mount is gone by then.
    struct Unmount {
        fs::path path;
        ~Unmount() { ::umount(path.c_str()); }
    } unmount{small};
    // The input lies outside the small file system. Its 900 KiB of sub-files fit into 1 MiB and
    // leave 124 KiB, so the recovery data alone decides: 50 percent needs about 450 KiB more, 5
    // percent only about 45.
    const fs::path input = Input("data.bin", 900 << 10);
    const auto split = [&](const std::string& args) {
        return RunCommand(QtxfsProgram() + " split " + Q(input) + " -o " + Q(small) +
                          " --quiet --kb 300 --block-size 4K " + args);
    };
    CommandResult r = split("--recovery 50");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("not enough free space in " + small.string()), std::string::npos) << r.err;
    // The check comes before the first write, so a refusal leaves the folder empty.
    EXPECT_TRUE(fs::is_empty(small));
    r = split("--recovery 5");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(RunCommand("cd " + Q(small) + " && par2 verify -q data.bin.par2").exitCode, 0);
}

// Cancels the run as soon as the recovery step begins.
struct CancelAtRecovery : RecordingProgress {
    // Has to be set before the run starts, since Show uses it without testing for null.
    RunControl* control = nullptr;
    // The base class records the text first, then the beginning of the text is matched. Changing
    // the wording of that progress line in the engine would keep this cancel from happening.
    void Show(std::u16string_view text) override {
        RecordingProgress::Show(text);
        if (text.starts_with(u"Making the recovery data")) control->Cancel();
    }
};

TEST_F(SplitRecovery, ACancelledSplitLeavesNoRecoveryFiles) {
    const fs::path input = Input("data.bin", 300000);
    // The job is driven directly rather than through the program, because the cancel has to come
    // at an exact step of the run.
    SplitOptions options = SplitRequest(input, out(), SplitMode::SplitBySize, 100000);
    options.recovery.percent = 10;
    RunControl control;
    CancelAtRecovery progress;
    progress.control = &control;
    SplitJob job;
    EXPECT_FALSE(job.Run(options, SplitRunContext{&control, &progress}));
    EXPECT_TRUE(job.WasCancelled());
    EXPECT_TRUE(job.RecoveryFiles().empty());
    EXPECT_TRUE(RecoveryNames(out(), "data.bin").empty());
    // Looks for .par2 anywhere in a name, which is wider than the recovery-name test above it, so
    // a partly written file with something added to its name would be found as well.
    for (const std::string& name : FileNames(out())) EXPECT_EQ(name.find(".par2"), std::string::npos) << name;
}

}  // namespace
}  // namespace qtxfs::test
