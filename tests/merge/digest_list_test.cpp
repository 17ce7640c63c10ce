// The digest list's clipboard text and the export's failures.
#include <gtest/gtest.h>

#include "engine/digest/digest_list.h"
#include "engine/merge/merge_job.h"
#include "tests/merge/merge_fixtures.h"
#include "tests/support/test_support.h"

namespace qtxfs::test {
namespace {

struct FakeClipboard : ClipboardSink {
    bool openWorks = true;
    bool allocateWorks = true;
    std::vector<std::string> calls;
    std::size_t allocated = 0;
    std::u16string published;

    bool Open() override {
        calls.push_back("open");
        return openWorks;
    }
    void Empty() override { calls.push_back("empty"); }
    bool Allocate(std::size_t bytes) override {
        calls.push_back("allocate");
        allocated = bytes;
        return allocateWorks;
    }
    void Publish(std::u16string text) override {
        calls.push_back("publish");
        published = std::move(text);
    }
    void Close() override { calls.push_back("close"); }
};

const std::u16string kDigestA = u"A9993E364706816ABA3E25717850C26C9CD0D89D";

DigestList MakeList(DigestRow head, const std::vector<DigestRow>& rows) {
    DigestList list;
    list.head = head;
    list.rows = rows;
    return list;
}

TEST(DigestList, TextHasTheHeadLineThenOneLinePerRowAndNothingElse) {
    auto expectText = [](const DigestList& list, const std::u16string& text) {
        FakeClipboard clipboard;
        MessageText error(u"untouched");
        ASSERT_TRUE(CopyDigestRowsToClipboard(clipboard, list, error));
        EXPECT_EQ(clipboard.published, text);
        EXPECT_EQ(clipboard.allocated, 2 * text.size() + 2);
        EXPECT_EQ(clipboard.calls, (std::vector<std::string>{"open", "empty", "allocate", "publish", "close"}));
        EXPECT_EQ(error, u"untouched");
    };
    // An empty head path still gives the head line.
    expectText(MakeList({u"", u""}, {{u"/p/a", kDigestA}}), u"\t\r\n/p/a\t" + kDigestA + u"\r\n");
    // Digests not computed.
    expectText(MakeList({u"/p/out", u""}, {{u"/p/a", u""}, {u"/p/b", u""}}), u"/p/out\t\r\n/p/a\t\r\n/p/b\t\r\n");
    expectText(MakeList({u"in.bin", kDigestA}, {}), u"in.bin\t" + kDigestA + u"\r\n");
}

TEST(DigestList, FailuresLeaveTheirTextAndPublishNothing) {
    auto expectFailure = [](const DigestList& list, bool openWorks, bool allocateWorks, std::u16string_view text,
                            const std::vector<std::string>& calls) {
        FakeClipboard clipboard;
        clipboard.openWorks = openWorks;
        clipboard.allocateWorks = allocateWorks;
        MessageText error(u"an earlier error");
        EXPECT_FALSE(CopyDigestRowsToClipboard(clipboard, list, error));
        EXPECT_EQ(error, text);
        EXPECT_EQ(clipboard.calls, calls);
        EXPECT_EQ(clipboard.published, u"");
    };
    expectFailure(MakeList({u"", kDigestA}, {}), true, true, u"No data to be copied.", {});
    expectFailure(MakeList({u"/o", u""}, {}), false, true, u"Failed to connect to Clipboard.", {"open"});
    expectFailure(MakeList({u"", u""}, {{u"/a", u""}}), true, false, u"Failed to allocate global memory.",
                  {"open", "empty", "allocate", "close"});
}

TEST(DigestList, MergeJobExportsOutputThenSubFilesWithTheirDigests) {
    TempDir dir;
    WriteFile(dir / "a", "abc");
    WriteFile(dir / "b", "defg");
    MergeJob job;
    job.AddFile(U(dir / "a"));
    job.AddFile(U(dir / "b"));
    job.SetOutputPath(U(dir / "out"));
    job.SetOutputDigest(true);
    job.SetSubFileDigests(true);
    ASSERT_TRUE(job.Run());
    FakeClipboard clipboard;
    ASSERT_TRUE(job.CopyDigestsToClipboard(clipboard));
    EXPECT_EQ(clipboard.published, U(dir / "out") + u"\t" + Sha1Text("abcdefg") + u"\r\n" + U(dir / "a") + u"\t" +
                                       kDigestA + u"\r\n" + U(dir / "b") + u"\t" + Sha1Text("defg") + u"\r\n");

    MergeJob empty;
    EXPECT_FALSE(empty.CopyDigestsToClipboard(clipboard));
    EXPECT_EQ(empty.LastErrorText(), u"No data to be copied.");
}

}  // namespace
}  // namespace qtxfs::test
