// Sizes on the command line: the units they take, what is refused, --fit's targets and the one
// cut option a split or plan takes.
#include <gtest/gtest.h>

#include "cli/qtxfs/size_argument.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

using cli::ReadSize;

// ReadSize returns an empty text on success and puts the bytes in its second argument. A bare
// letter and the iB form both step by 1024, the B form by 1000, so 3K and 3KiB are 3072 while 3KB
// is 3000. A leading zero does not mean octal: 0042 is 42. The last case sits at the limit:
// 16777215T is 2^64 - 2^40, and one T more no longer fits in 64 bits.
TEST(SizeArgument, ReadsUnitsAsGnuSplitDoes) {
    constexpr std::uint64_t K = 1024, KB = 1000;
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"1", 1},
        {"0042", 42},
        {"18446744073709551615", UINT64_MAX},
        {"3K", 3 * K},
        {"3k", 3 * K},
        {"3M", 3 * K * K},
        {"3m", 3 * K * K},
        {"3G", 3 * K * K * K},
        {"3T", 3 * K * K * K * K},
        {"3t", 3 * K * K * K * K},
        {"3KiB", 3 * K},
        {"3MiB", 3 * K * K},
        {"3GiB", 3 * K * K * K},
        {"3TiB", 3 * K * K * K * K},
        {"3KB", 3 * KB},
        {"3kB", 3 * KB},
        {"3MB", 3 * KB * KB},
        {"3GB", 3 * KB * KB * KB},
        {"3TB", 3 * KB * KB * KB * KB},
        {"16777215T", 16777215 * K * K * K * K},
    };
    for (const auto& [text, bytes] : cases) {
        // Starts at 0, which no case expects, so success reported without a stored value fails the
        // second check.
        std::uint64_t read = 0;
        EXPECT_EQ(ReadSize(text, read), "") << text;
        EXPECT_EQ(read, bytes) << text;
    }
}

// Both ways to overflow are covered: 18446744073709551616 is too large before any unit applies,
// while the digits of 18446744073709552KB fit and go over only when multiplied by 1000. Whatever
// follows the digits is taken as the unit, so "5 K" is refused for the unit " K", space included.
TEST(SizeArgument, RefusesWithTheReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "empty"},
        {"-5", "negative"},
        {"-5K", "negative"},
        {"1.5G", "whole number"},
        {"1,5G", "whole number"},
        {".5", "whole number"},
        {"0", "more than zero"},
        {"0K", "more than zero"},
        {"5X", "unknown unit X"},
        {"5KK", "unknown unit KK"},
        {"5Kx", "unknown unit Kx"},
        {"5 K", "unknown unit  K"},
        {"5b", "unknown unit b"},
        {"K", "not a number"},
        {"+5", "not a number"},
        {"18446744073709551616", "too large"},
        {"99999999999999999999999", "too large"},
        {"16777216T", "too large"},
        {"18446744073709552KB", "too large"},
    };
    for (const auto& [text, reason] : cases) {
        std::uint64_t read = 0;
        const std::string problem = ReadSize(text, read);
        EXPECT_NE(problem.find(reason), std::string::npos) << "'" << text << "': " << problem;
    }
}

std::string Q(const std::filesystem::path& p) { return ShellQuote(p.string()); }

// The sub-files plan lists for a sparse file of the given size: where the cut falls shows the
// exact size an option names.
std::size_t PlannedSubFiles(const std::filesystem::path& file, std::uint64_t size, const std::string& cut) {
    // Sparse because the bd case needs files of 50 GB.
    WriteSparseFile(file, size);
    const auto r = RunCommand(QtxfsProgram() + " plan " + Q(file) + " " + cut);
    EXPECT_EQ(r.exitCode, 0) << cut << ": " << r.err;
    // Plan prints one line per sub-file, so the line breaks give the count.
    return static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n'));
}

TEST(SizeOptions, SizeBytesAndFitCutWhereTheyName) {
    TempDir dir;
    const std::pair<const char*, std::uint64_t> cases[] = {
        {"--size 3K", 3072},          {"--size 2MB", 2000000},        {"--size 1MiB", 1048576},
        {"--bytes 10k", 10240},       {"--fit fat32", 4294967295ULL}, {"--fit CD", 734003200},
        {"--fit dvd", 4700000000ULL}, {"--fit bd", 25000000000ULL},
    };
    for (const auto& [cut, bytes] : cases) {
        SCOPED_TRACE(cut);
        // The two lengths together pin the size to the byte. With 3K, 6144 bytes must give 2
        // sub-files and 6145 must give 3; a cut at 3071 would already need 3 for the first, and a
        // cut at 3073 would still manage the second with 2.
        EXPECT_EQ(PlannedSubFiles(dir / "f", 2 * bytes, cut), 2u);
        EXPECT_EQ(PlannedSubFiles(dir / "f", 2 * bytes + 1, cut), 3u);
    }
}

TEST(SizeOptions, RefusesBadSizesAndASecondCut) {
    TempDir dir;
    WriteFile(dir / "f", "data");
    const std::pair<const char*, const char*> cases[] = {
        {"plan F --size 1.5G", "qtxfs plan: --size 1.5G: a size is a whole number"},
        {"split F -o D --size 0", "qtxfs split: --size 0: a size must be more than zero"},
        {"split F -o D --bytes 4Q", "qtxfs split: --bytes 4Q: unknown unit Q"},
        {"plan F --fit-mail 20000000T", "qtxfs plan: --fit-mail 20000000T: too large"},
        {"plan F --size 1M --recovery 5 --block-size -4K", "qtxfs plan: --block-size -4K: a size cannot be negative"},
        {"split F -o D --size 1M --recovery 5 --memory 1.5M", "qtxfs split: --memory 1.5M: a size is a whole number"},
        {"plan F --fit floppy", "qtxfs plan: --fit floppy: unknown target; known are fat32: FAT32 volume"},
        {"plan F --size 1M --bytes 5", "qtxfs plan: --size 1M and --bytes 5: give only one of --size, --bytes"},
        {"plan F --lines 5 --fit cd", "qtxfs plan: --lines 5 and --fit cd: give only one of"},
        {"split F -o D --fit dvd --size 1M", "qtxfs split: --fit dvd and --size 1M: give only one of"},
        {"split F -o D --kb 5 --fit-mail 10M", "qtxfs split: --kb 5 and --fit-mail: give only one of"},
        {"plan F --size 5 --size 6", "qtxfs plan: --size 5 and --size 6: give only one of"},
        {"plan F", "qtxfs plan: give one of --size, --bytes, --kb, --mb, --lines, --fit and --fit-mail"},
    };
    for (const auto& [args, message] : cases) {
        std::string command = args;
        // F and D stand for the input and the output folder. Each case must hold " F", since
        // replace throws when find returns npos; D is optional but needs a space on both sides to
        // be found.
        command.replace(command.find(" F"), 2, " " + Q(dir / "f"));
        if (const auto d = command.find(" D "); d != std::string::npos) command.replace(d, 3, " " + Q(dir / "o") + " ");
        const auto r = RunCommand(QtxfsProgram() + " " + command);
        EXPECT_EQ(r.exitCode, 2) << args;
        // Searching backwards from position 0 tests for a prefix: the error must open with this
        // text and may go on after it.
        EXPECT_EQ(r.err.rfind(message, 0), 0u) << args << ": " << r.err;
    }
    // No refused split may have made its output folder, so the refusal has to come before anything
    // is written.
    EXPECT_FALSE(std::filesystem::exists(dir / "o"));
}

}  // namespace
}  // namespace qtxfs::test
