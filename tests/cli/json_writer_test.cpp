// The JSON text of a --json outcome: commas where they belong and strings escaped as RFC 8259
// asks, so any parser reads the names of files and the texts of servers whatever they hold.
#include "cli/common/json_writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace qtxfs::cli {
namespace {

TEST(JsonWriter, NestsObjectsAndArraysWithCommas) {
    JsonWriter json;
    json.BeginObject()
        .Member("command", "split")
        .Member("ok", true)
        .Key("files")
        .BeginArray()
        .BeginObject()
        .Member("size", std::uint64_t{18446744073709551615u})
        .EndObject()
        .BeginObject()
        .Member("size", -1)
        .Key("sha1")
        .Null()
        .EndObject()
        .EndArray()
        .Key("empty")
        .BeginArray()
        .EndArray()
        .Member("name", std::u16string(u"caf\u00e9"))
        .EndObject();
    EXPECT_EQ(
        json.Text(),
        "{\"command\":\"split\",\"ok\":true,\"files\":[{\"size\":18446744073709551615},{\"size\":-1,\"sha1\":null}],"
        "\"empty\":[],\"name\":\"caf\xC3\xA9\"}");
}

TEST(JsonWriter, EscapesStrings) {
    struct Case {
        std::string text, json;
    };
    const Case cases[] = {
        {"plain", "\"plain\""},
        {"a \"quoted\" \\ name", "\"a \\\"quoted\\\" \\\\ name\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\\u007f\""},
        {"\x1b]0;title\x07", "\"\\u001b]0;title\\u0007\""},
        {"/ stays", "\"/ stays\""},
        // UTF-8 passes as it is, up to four bytes.
        {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8",
         "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xE2\x80\xA8\""},
        // What is not UTF-8 becomes U+FFFD, byte by byte.
        {"a\xFF"
         "b",
         "\"a\xEF\xBF\xBD"
         "b\""},
        {"\xC3", "\"\xEF\xBF\xBD\""},                                                  // cut short
        {"\xC0\xAF", "\"\xEF\xBF\xBD\xEF\xBF\xBD\""},                                  // overlong
        {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},                  // a surrogate
        {"\xF4\x90\x80\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.text;
}

}  // namespace
}  // namespace qtxfs::cli
