#pragma once
// A small writer of JSON text (RFC 8259) for the machine-readable outcome of a command: objects,
// arrays, strings, numbers, booleans and null, with the commas put in by the writer. Strings are
// taken as UTF-8 and written as UTF-8, with quotes, backslashes and control characters escaped;
// a byte that is not part of valid UTF-8 becomes U+FFFD, so the text is always valid JSON.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qtxfs::cli {

class JsonWriter {
public:
    JsonWriter& BeginObject();
    JsonWriter& EndObject();
    JsonWriter& BeginArray();
    JsonWriter& EndArray();
    // Inside an object: the name of the member whose value comes next.
    JsonWriter& Key(std::string_view name);
    JsonWriter& String(std::string_view utf8);
    JsonWriter& String(std::u16string_view text);
    JsonWriter& Number(std::uint64_t value);
    JsonWriter& Number(std::int64_t value);
    JsonWriter& Number(int value) { return Number(static_cast<std::int64_t>(value)); }
    JsonWriter& Bool(bool value);
    JsonWriter& Null();
    // Key and value in one.
    template <typename T>
    JsonWriter& Member(std::string_view name, const T& value) {
        Key(name);
        return Value(value);
    }

    // The text so far; whole once every object and array begun has ended.
    const std::string& Text() const { return text_; }

private:
    JsonWriter& Value(std::string_view v) { return String(v); }
    JsonWriter& Value(const std::string& v) { return String(v); }
    JsonWriter& Value(const char* v) { return String(v); }
    JsonWriter& Value(std::u16string_view v) { return String(v); }
    JsonWriter& Value(const std::u16string& v) { return String(v); }
    JsonWriter& Value(bool v) { return Bool(v); }
    JsonWriter& Value(int v) { return Number(v); }
    JsonWriter& Value(std::uint32_t v) { return Number(std::uint64_t{v}); }
    JsonWriter& Value(std::uint64_t v) { return Number(v); }
    JsonWriter& Value(std::int64_t v) { return Number(v); }
    // A value in an array is preceded by a comma unless it is the first.
    void BeforeValue();

    std::string text_;
    std::vector<bool> first_;  // per open object or array: nothing written in it yet
    bool afterKey_ = false;
};

// The text as a JSON string, quotes included.
std::string JsonString(std::string_view utf8);

}  // namespace qtxfs::cli
