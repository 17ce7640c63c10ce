// The merge list and Reset.
#include <gtest/gtest.h>

#include "engine/merge/merge_job.h"
#include "engine/text_forms.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

TEST(MergeJobList, AddKeepsOrderMeasuresSizeAndIgnoresExactRepeats) {
    TempDir dir;
    WriteFile(dir / "a", std::string(1536, 'x'));
    // This needs a case-sensitive file system; elsewhere the write would replace "a" and its size
    // would be 1, not 1536.
    WriteFile(dir / "A", "y");
    MergeJob job;
    job.AddFile(U(dir / "a"));
    job.AddFile(U(dir / "missing"));
    job.AddFile(U(dir / "a"));
    job.AddFile(U(dir / "A"));  // differs in case only: another file
    // Four adds give three entries, as the second "a" is dropped and the first keeps index 0.
    // ASSERT stops here on a wrong count, before the optionals below are dereferenced.
    ASSERT_EQ(job.EntryCount(), 3u);
    EXPECT_EQ(*job.EntryPath(0), U(dir / "a"));
    EXPECT_EQ(*job.EntryPath(1), U(dir / "missing"));
    EXPECT_EQ(*job.EntryPath(2), U(dir / "A"));
    EXPECT_EQ(job.Entries()[0].size, 1536u);
    EXPECT_EQ(*job.EntrySizeText(0), SizeText(1536));
    // A file that cannot be opened is listed with size 0.
    EXPECT_EQ(job.Entries()[1].size, 0u);
    EXPECT_EQ(*job.EntrySizeText(1), SizeText(0));
    // A listed entry with no digest yet gives an empty text, whereas an index past the end gives
    // no value at all.
    EXPECT_EQ(*job.EntryDigestText(1), u"");
    EXPECT_FALSE(job.EntryPath(3).has_value());
    EXPECT_FALSE(job.EntryDigestText(3).has_value());
    EXPECT_FALSE(job.EntrySizeText(3).has_value());
}

TEST(MergeJobList, RemoveFromTheMiddleKeepsTheOrder) {
    MergeJob job;
    // None of these paths need exist, since files that cannot be opened are listed too.
    for (auto p : {u"/x/1", u"/x/2", u"/x/3", u"/x/4"}) job.AddFile(p);
    job.RemoveFile(u"/x/2");
    // Removing a path that is not listed changes nothing.
    job.RemoveFile(u"/x/nothing");
    ASSERT_EQ(job.EntryCount(), 3u);
    EXPECT_EQ(*job.EntryPath(0), u"/x/1");
    EXPECT_EQ(*job.EntryPath(1), u"/x/3");
    EXPECT_EQ(*job.EntryPath(2), u"/x/4");
}

TEST(MergeJobList, LongPathsAreKeptWhole) {
    MergeJob job;
    // 1 + 300 + 16 = 317 characters.
    const std::u16string longPath = u"/" + std::u16string(300, u'p') + u"/data.csv.000001";
    job.AddFile(longPath);
    job.SetOutputPath(longPath + u".out");
    EXPECT_EQ(*job.EntryPath(0), longPath);
    EXPECT_EQ(job.OutputPath(), longPath + u".out");
}

TEST(MergeJobReset, ClearsTheBarOnceAndForgetsIt) {
    MergeJob job;
    RecordingProgress bar;
    job.SetProgressTarget(&bar);
    job.Reset();
    // The first Reset dropped the target, so this one leaves the count at 1.
    job.Reset();
    EXPECT_EQ(bar.clears, 1);
}

}  // namespace
}  // namespace qtxfs::test
