// A directory of fuzzed names and a fuzzed member name. Finding the series ends in members or
// an error text; the members are regular files of the directory whose names are the member's
// prefix and a sub-file number, in ascending order, and with the missing ranges they cover 1 to
// the highest member exactly once; numbers of any length are tried, so a stray huge number must
// be named, never taken for a gap to list.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/merge/sub_file_series.h"
#include "engine/split/sub_file_plan.h"
#include "platform/file.h"
#include "platform/text_conversion.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool IsPlainName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtxfs;
    namespace fs = std::filesystem;
    FuzzedDataProvider input(data, size);
    const fs::path dir = fuzz::ScratchDirectory() / "series";
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directory(dir);

    const int entries = input.ConsumeIntegralInRange(0, 12);
    for (int i = 0; i < entries; ++i) {
        const bool folder = input.ConsumeBool();
        const std::string name = input.ConsumeRandomLengthString(40);
        if (!IsPlainName(name)) continue;
        if (folder)
            fs::create_directory(dir / name, error);
        else
            fuzz::WriteBytes(dir / name, "x");
    }
    const std::string member = input.ConsumeRemainingBytesAsString();
    if (member.find('\0') != std::string::npos || member.find("..") != std::string::npos) return 0;

    const std::u16string memberPath = FromUtf8((dir / member).string());
    SubFileSeries series;
    std::u16string errorText;
    const SeriesResult result = FindSubFileSeries(memberPath, series, errorText);
    FUZZ_CHECK(result != SeriesResult::Cancelled);
    FUZZ_CHECK((result == SeriesResult::Found) == errorText.empty());
    // Every file here holds "x", which no digest file is: one beside the member is unreadable.
    if (!series.digestFilePath.empty()) {
        FUZZ_CHECK(result == SeriesResult::Unreadable && series.members.empty());
        return 0;
    }

    const std::size_t slash = memberPath.find_last_of(u'/');
    const std::size_t dot = memberPath.find_last_of(u'.');
    const auto hasPrefix = [&](const std::u16string& path) {
        return dot != std::u16string::npos && dot > slash && path.compare(0, dot + 1, memberPath, 0, dot + 1) == 0;
    };
    std::vector<std::uint64_t> numbers;
    for (const auto& path : series.members) {
        FUZZ_CHECK(hasPrefix(path));
        const std::u16string digits = path.substr(dot + 1);
        FUZZ_CHECK(digits.size() <= 18);
        std::uint64_t number = 0;
        for (const char16_t c : digits) {
            FUZZ_CHECK(c >= u'0' && c <= u'9');
            number = number * 10 + (c - u'0');
        }
        FUZZ_CHECK(SubFileNumberText(number) == digits);
        FUZZ_CHECK(numbers.empty() || number > numbers.back());
        numbers.push_back(number);
        FUZZ_CHECK(fs::is_regular_file(ToFsPath(path), error));
    }
    for (const auto& path : series.strays) {
        FUZZ_CHECK(hasPrefix(path));
        FUZZ_CHECK(std::find(series.members.begin(), series.members.end(), path) == series.members.end());
    }
    if (result == SeriesResult::Found) FUZZ_CHECK(series.missing.empty() && series.strays.empty());
    // Members and missing ranges, both ascending, together are 1 to the highest member.
    std::uint64_t next = 1, counted = 0;
    std::size_t m = 0, r = 0;
    while (m < numbers.size() || r < series.missing.size()) {
        if (r < series.missing.size() && series.missing[r].first == next) {
            FUZZ_CHECK(series.missing[r].last >= next);
            counted += series.missing[r].last - next + 1;
            next = series.missing[r++].last + 1;
            FUZZ_CHECK(m < numbers.size());  // a gap lies below a member
        } else {
            FUZZ_CHECK(m < numbers.size() && numbers[m] == next);
            ++m;
            ++next;
        }
    }
    FUZZ_CHECK(counted == series.missingCount);
    return 0;
}
