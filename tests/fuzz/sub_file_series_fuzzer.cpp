// A directory of fuzzed names and a fuzzed member name. Finding the series ends in members or
// an error text; the members are regular files of the directory whose names are the member's
// prefix and a sub-file number, in ascending order, and with the missing numbers they cover
// 1 to the highest number exactly once.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "engine/merge/sub_file_series.h"
#include "engine/split/sub_file_plan.h"
#include "platform/file.h"
#include "platform/text_conversion.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

// Numbers of more digits are left out until the series finder bounds its list of missing
// numbers: one file numbered 999999999999 beside a series makes it list every number below
// (tests/fuzz/crashes/sub_file_series/).
constexpr std::size_t kMostDigits = 6;

bool IsPlainName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\0", 2)) != std::string::npos)
        return false;
    const std::size_t dot = name.find_last_of('.');
    const std::string suffix = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    return suffix.size() <= kMostDigits || suffix.find_first_not_of("0123456789") != std::string::npos;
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
    const bool found = FindSubFileSeries(memberPath, series, errorText);
    FUZZ_CHECK(found || !errorText.empty());
    FUZZ_CHECK(!found || series.missing.empty());

    const std::size_t slash = memberPath.find_last_of(u'/');
    const std::size_t dot = memberPath.find_last_of(u'.');
    std::vector<std::uint64_t> numbers;
    for (const auto& path : series.members) {
        FUZZ_CHECK(dot != std::u16string::npos && dot > slash);
        FUZZ_CHECK(path.compare(0, dot + 1, memberPath, 0, dot + 1) == 0);
        const std::u16string digits = path.substr(dot + 1);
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
    // Members and missing numbers, both ascending, together are 1 to the highest member.
    std::vector<std::uint64_t> all;
    std::merge(numbers.begin(), numbers.end(), series.missing.begin(), series.missing.end(), std::back_inserter(all));
    for (std::size_t i = 0; i < all.size(); ++i) FUZZ_CHECK(all[i] == i + 1);
    return 0;
}
