#include "platform/bounded_text.h"

#include <gtest/gtest.h>

namespace qtxfs {
namespace {

// A cut path or message names another file or says something else, so the text stays whole
// whatever the field held in the old fixed-size records.
TEST(BoundedText, KeepsTheWholeTextPastItsOldCapacity) {
    BoundedText<4> field;
    field.Assign(u"abcdef");
    EXPECT_EQ(field.Str(), u"abcdef");
    field.Assign(u"xy");
    EXPECT_EQ(field.Str(), u"xy");  // a store replaces, never appends
    field.Clear();
    EXPECT_TRUE(field.Empty());
    const std::u16string longPath = u"/d/" + std::u16string(300, u'p') + u"/é";
    PathText path(longPath);
    EXPECT_EQ(path, longPath);
    MessageText message;
    message = std::u16string(5000, u'm');
    EXPECT_EQ(message.Length(), 5000u);
}

}  // namespace
}  // namespace qtxfs
