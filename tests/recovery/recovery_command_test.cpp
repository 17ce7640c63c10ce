// qtxfs repair, verify and merge --repair on a recovery set par2 made over a split's parts: what
// each says it found and did, what it writes, and its exit status.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/recovery/recovery_set_fixture.h"

namespace qtxfs::test {
namespace {

using Damage = std::function<void(const RecoverySetFixture&)>;

void NoDamage(const RecoverySetFixture&) {}
void DeletePart2(const RecoverySetFixture& f) { std::filesystem::remove(f.PartPath(1)); }
void DeleteParts1And2(const RecoverySetFixture& f) {
    std::filesystem::remove(f.PartPath(0));
    std::filesystem::remove(f.PartPath(1));
}
void FlipPart3(const RecoverySetFixture& f) { f.FlipByte(f.PartPath(2), 5000); }

// "@" in an argument line stands for the parts' folder.
std::string Expand(std::string text, const RecoverySetFixture& f) {
    for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at))
        text.replace(at, 1, f.Parts().string());
    return text;
}

// Names and sizes of a folder's files, in name order.
std::map<std::string, std::uintmax_t> Listing(const std::filesystem::path& folder) {
    std::map<std::string, std::uintmax_t> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = entry.file_size();
    return files;
}

TEST(RepairCommand, SaysWhatItFoundAndDid) {
    struct Case {
        const char* name;
        Damage damage;
        std::string arguments;  // "@": the parts' folder
        int exitCode;
        std::vector<std::string> out;  // pieces of stdout
        std::vector<std::string> err;  // pieces of stderr
        bool partsAsSent;
    };
    const Case cases[] = {
        {"no recovery file given", NoDamage, "", 2, {}, {"qtxfs repair: no recovery file given", "usage:"}, true},
        {"two recovery files", NoDamage, "@/blob.bin.par2 @/blob.bin.par2", 2, {}, {"one recovery file"}, true},
        {"a recovery file that is not there", NoDamage, "@/other.par2", 1, {}, {"qtxfs repair: ", "other.par2"}, true},
        {"a whole set",
         NoDamage,
         "@/blob.bin.par2",
         0,
         {"blob.bin.000001: whole\nblob.bin.000002: whole\nblob.bin.000003: whole\n",
          "The set is whole (3 files); nothing to repair."},
         {},
         true},
        {"a part deleted",
         DeletePart2,
         "--quiet @/blob.bin.par2",
         0,
         {"blob.bin.000002: missing; rebuilt\n", "Repaired 1 file; the set is whole (3 files)."},
         {},
         true},
        {"bytes flipped in a part",
         FlipPart3,
         "@/blob.bin.par2",
         0,
         {"blob.bin.000003: damaged: 1 of 5 blocks bad; rebuilt"},
         {},
         true},
        {"a part renamed",
         [](const RecoverySetFixture& f) { std::filesystem::rename(f.PartPath(1), f.Parts() / "renamed.bin"); },
         "@/blob.bin.par2",
         0,
         {"blob.bin.000002: missing, found whole as renamed.bin"},
         {},
         true},
        {"more damage than the recovery data covers",
         DeleteParts1And2,
         "@/blob.bin.par2",
         1,
         {"blob.bin.000001: missing\nblob.bin.000002: missing\nblob.bin.000003: whole\n"},
         {"qtxfs repair: ", "20", "12"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverySetFixture f;
        c.damage(f);
        const auto result = RunCommand(QtxfsProgram() + " repair " + Expand(c.arguments, f));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        for (const auto& piece : c.out) EXPECT_TRUE(Contains(result.out, piece)) << piece << "\n" << result.out;
        for (const auto& piece : c.err) EXPECT_TRUE(Contains(result.err, piece)) << piece << "\n" << result.err;
        EXPECT_EQ(f.PartsAsSent(), c.partsAsSent);
        if (!c.partsAsSent) {
            // Nothing is written when the set cannot be made whole.
            EXPECT_FALSE(std::filesystem::exists(f.PartPath(0)));
            EXPECT_FALSE(std::filesystem::exists(f.PartPath(1)));
        }
    }
}

TEST(VerifyCommand, SaysWhetherTheRecoveryFilesCanRepairTheParts) {
    struct Case {
        const char* name;
        Damage damage;
        int exitCode;
        std::vector<std::string> out;  // pieces of stdout
        std::string absent;            // never in stdout
    };
    const Case cases[] = {
        {"a whole set, its recovery files checked like any line",
         NoDamage,
         0,
         {"../blob.bin: MISSING\n", "blob.bin.000003: OK\n", "blob.bin.par2: OK\n"},
         "repairable"},
        {"a part missing",
         DeletePart2,
         1,
         {"blob.bin.000002: MISSING\n",
          "blob.bin.par2: repairable (10 blocks missing, 12 recovery blocks available)\n"},
         "not repairable"},
        {"a part damaged",
         FlipPart3,
         1,
         {"blob.bin.000003: FAILED\n", "blob.bin.par2: repairable (1 block missing, 12 recovery blocks available)\n"},
         "not repairable"},
        {"two parts missing",
         DeleteParts1And2,
         1,
         {"blob.bin.par2: not repairable (20 blocks missing, 12 recovery blocks available)\n"},
         ": repairable"},
        {"a recovery file damaged, the parts whole",
         [](const RecoverySetFixture& f) { f.FlipByte(f.RecoveryFiles().back(), 100); },
         1,
         {": FAILED\n"},
         "repairable"},
        {"no recovery files beside the parts",
         [](const RecoverySetFixture& f) {
             for (const auto& file : f.RecoveryFiles()) std::filesystem::remove(file);
             DeletePart2(f);
         },
         1,
         {"blob.bin.000002: MISSING\n", "blob.bin.par2: MISSING\n"},
         "repairable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverySetFixture f;
        c.damage(f);
        const auto before = Listing(f.Parts());
        const auto result = RunCommand(QtxfsProgram() + " verify " + Q(f.DigestFile()));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        for (const auto& piece : c.out) EXPECT_TRUE(Contains(result.out, piece)) << piece << "\n" << result.out;
        EXPECT_FALSE(Contains(result.out, c.absent)) << result.out;
        // The check reports and writes nothing.
        EXPECT_EQ(Listing(f.Parts()), before);
    }
}

TEST(MergeCommand, RepairsFirstWhenAskedAndNeverJoinsTheRecoveryFiles) {
    enum class Out { Whole, None };
    struct Case {
        const char* name;
        Damage damage;
        std::string arguments;  // "@": the parts' folder
        int exitCode;
        std::string err;  // a piece of stderr
        Out output;
        bool partsLeft;
    };
    const Case cases[] = {
        {"from the digest file, a part deleted", DeletePart2, "--repair @/blob.bin.sha1", 0,
         "qtxfs merge: repaired the sub-files with @/blob.bin.par2 first:\nqtxfs merge:   blob.bin.000002: missing; "
         "rebuilt",
         Out::Whole, true},
        {"a series, a part deleted", DeletePart2, "--repair --series @/blob.bin.000001", 0,
         "repaired the sub-files with", Out::Whole, true},
        {"parts named, one damaged", FlipPart3, "--repair @/blob.bin.000001 @/blob.bin.000002 @/blob.bin.000003", 0,
         "  blob.bin.000003: damaged: 1 of 5 blocks bad; rebuilt", Out::Whole, true},
        {"whole parts: nothing to say", NoDamage, "--repair @/blob.bin.sha1", 0, "", Out::Whole, true},
        {"more damage than the recovery data covers", DeleteParts1And2, "--repair @/blob.bin.sha1", 1,
         "could not be repaired with @/blob.bin.par2;", Out::None, false},
        {"no recovery files, whole parts",
         [](const RecoverySetFixture& f) {
             for (const auto& file : f.RecoveryFiles()) std::filesystem::remove(file);
         },
         "--repair @/blob.bin.sha1", 0,
         "qtxfs merge: --repair: there is no recovery file @/blob.bin.par2 beside the sub-files; they are merged as "
         "they are",
         Out::Whole, true},
        {"no recovery files, a part deleted",
         [](const RecoverySetFixture& f) {
             for (const auto& file : f.RecoveryFiles()) std::filesystem::remove(file);
             DeletePart2(f);
         },
         "--repair @/blob.bin.000001 @/blob.bin.000002 @/blob.bin.000003", 1, "blob.bin.000002", Out::None, false},
        {"without --repair a deleted part stays deleted", DeletePart2, "@/blob.bin.sha1", 1, "blob.bin.000002",
         Out::None, false},
        {"without --repair, --delete leaves the recovery files", NoDamage, "--delete @/blob.bin.sha1", 0, "",
         Out::Whole, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecoverySetFixture f;
        c.damage(f);
        const auto recoveryFiles = f.RecoveryFiles();
        const auto result =
            RunCommand(QtxfsProgram() + " merge -o " + Q(f.dir / "blob.bin") + " " + Expand(c.arguments, f));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_TRUE(Contains(result.err, Expand(c.err, f))) << Expand(c.err, f) << "\n" << result.err;
        EXPECT_EQ(std::filesystem::exists(f.dir / "blob.bin"), c.output == Out::Whole);
        if (c.output == Out::Whole) {
            EXPECT_EQ(ReadFile(f.dir / "blob.bin"), f.Whole());
        }
        EXPECT_EQ(f.PartsAsSent(), c.partsLeft);
        for (const auto& file : recoveryFiles) EXPECT_TRUE(std::filesystem::exists(file)) << file;
    }
}

}  // namespace
}  // namespace qtxfs::test
