// Any text as the value of --bytes/--kb/--mb/--lines and of --only. A count is taken exactly
// when it is a decimal number from 1 whose product with the unit fits 64 bits, and then is that
// product. A number list gives ascending numbers from 1 to the highest sub-file number, each
// once, that include every single number the list names, and written back as ranges it gives
// the same numbers again.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/qtxfs/split_arguments.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using qtxfs::cli::kMaxOnlyNumber;

// The count as arithmetic says it should be: digits only, at most 20 of them.
std::optional<std::uint64_t> ExpectedCount(const std::string& text, std::uint64_t unit) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    unsigned __int128 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    const unsigned __int128 product = value * unit;
    if (value == 0 || product > UINT64_MAX) return std::nullopt;
    return static_cast<std::uint64_t>(product);
}

std::string AsRanges(const std::vector<std::uint64_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
        text += (text.empty() ? "" : ",") + std::to_string(numbers[i]);
        if (j > i) text += "-" + std::to_string(numbers[j]);
        i = j + 1;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtxfs::cli;
    const std::string text(qtxfs::fuzz::AsText(data, size));
    for (const std::uint64_t unit : {std::uint64_t{1}, std::uint64_t{1024}, std::uint64_t{1024 * 1024}})
        FUZZ_CHECK(ParseCount(text, unit) == ExpectedCount(text, unit));

    const auto terminator = ParseTerminator(text);
    FUZZ_CHECK(!terminator || text == "cr" || text == "lf" || text == "crlf");

    const auto numbers = ParseNumberList(text);
    if (!numbers) return 0;
    FUZZ_CHECK(!numbers->empty());
    for (std::size_t i = 0; i < numbers->size(); ++i) {
        FUZZ_CHECK((*numbers)[i] >= 1 && (*numbers)[i] <= kMaxOnlyNumber);
        FUZZ_CHECK(i == 0 || (*numbers)[i] > (*numbers)[i - 1]);
    }
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const std::string item = text.substr(at, comma - at);
        if (item.find('-') == std::string::npos) {
            const auto single = ExpectedCount(item, 1);
            FUZZ_CHECK(single && std::binary_search(numbers->begin(), numbers->end(), *single));
        }
        at = comma + 1;
    }
    FUZZ_CHECK(ParseNumberList(AsRanges(*numbers)) == numbers);
    return 0;
}
