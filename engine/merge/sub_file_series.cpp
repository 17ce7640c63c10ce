#include "engine/merge/sub_file_series.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "engine/split/sub_file_plan.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {

namespace {

// More missing numbers than this are counted, not listed.
constexpr std::size_t kListedMissing = 20;
constexpr std::size_t kMaxDigits = 18;

// The number of a sub-file name written as the split writes it (at least six digits, no
// other leading zeros), or 0.
std::uint64_t NumberOf(std::u16string_view digits) {
    if (digits.size() < 6 || digits.size() > kMaxDigits) return 0;
    std::uint64_t number = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9') return 0;
        number = number * 10 + static_cast<std::uint64_t>(c - u'0');
    }
    return number != 0 && SubFileNumberText(number) == digits ? number : 0;
}

std::u16string MissingText(const std::vector<std::uint64_t>& missing) {
    std::u16string text = u"The series has gaps; missing sub-file numbers: ";
    for (std::size_t i = 0; i < missing.size() && i < kListedMissing; ++i) {
        if (i > 0) text += u", ";
        text += SubFileNumberText(missing[i]);
    }
    if (missing.size() > kListedMissing)
        text += FromUtf8(" and " + std::to_string(missing.size() - kListedMissing) + " more");
    text += u".";
    return text;
}

}  // namespace

bool FindSubFileSeries(std::u16string_view member, SubFileSeries& series, std::u16string& errorText) {
    series = {};
    const std::u16string_view name = BaseName(member);
    const std::size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string_view::npos || dot == 0 || NumberOf(name.substr(dot + 1)) == 0) {
        errorText = u"The file [" + std::u16string(member) + u"] is not a numbered sub-file.";
        return false;
    }
    const std::u16string prefix(name.substr(0, dot + 1));
    const std::u16string_view directoryText = member.substr(0, member.size() - name.size());
    const std::filesystem::path directory =
        directoryText.empty() ? std::filesystem::path(".") : ToFsPath(directoryText);

    std::map<std::uint64_t, std::u16string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string entry = it->path().filename().string();
        if (!IsUtf8(entry)) continue;
        const std::u16string entryName = FromUtf8(entry);
        if (entryName.size() <= prefix.size() || entryName.compare(0, prefix.size(), prefix) != 0) continue;
        const std::uint64_t number = NumberOf(std::u16string_view(entryName).substr(prefix.size()));
        std::error_code typeError;
        if (number == 0 || !it->is_regular_file(typeError)) continue;
        found.emplace(number, std::u16string(directoryText) + entryName);
    }
    if (error) {
        // The folder as the member's path gives it, without the separator that ends it.
        std::u16string_view shown = directoryText;
        if (shown.size() > 1) shown.remove_suffix(1);
        if (shown.empty()) shown = u".";
        errorText = FileErrorText({error.value(), "list"}, shown);
        return false;
    }
    std::uint64_t expected = 1;
    for (auto& [number, path] : found) {
        for (; expected < number; ++expected) series.missing.push_back(expected);
        expected = number + 1;
        series.members.push_back(std::move(path));
    }
    if (!series.missing.empty()) {
        errorText = MissingText(series.missing);
        return false;
    }
    return true;
}

}  // namespace qtxfs
