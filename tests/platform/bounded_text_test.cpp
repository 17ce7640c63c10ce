#include "platform/bounded_text.h"

#include <gtest/gtest.h>

namespace qtxfs {
namespace {

TEST(BoundedText, CapacityCountsTheTerminator) {
    BoundedText<4> field;
    field.Assign(u"abcdef");
    EXPECT_EQ(field.Str(), u"abc");
    field.Assign(u"xy");
    EXPECT_EQ(field.Str(), u"xy");  // a store replaces, never appends
    field.Clear();
    EXPECT_TRUE(field.Empty());
    PathText path(std::u16string(300, u'p'));
    EXPECT_EQ(path.Length(), 259u);
}

}  // namespace
}  // namespace qtxfs
