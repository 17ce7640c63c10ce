#include "engine/merge/sub_file_series.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/split/sub_file_plan.h"
#include "engine/text_forms.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {

namespace {

// Texts name the first few of a kind and count the rest.
constexpr std::size_t kListedRanges = 8;
constexpr std::size_t kListedNames = 5;
// A number this far above the count of numbered files found cannot be a sub-file whose
// neighbours were merely lost; treating it as the series' end would make a gap of any size.
constexpr std::uint64_t kStrayMargin = 1000;
// Past this many digits a number no longer fits the counters; such a name is a stray.
constexpr std::size_t kMostDigits = 18;
// The run control is consulted once per this many folder entries.
constexpr std::size_t kEntriesPerCheck = 256;

enum class NumberKind { None, Number, TooLong };

struct ParsedNumber {
    NumberKind kind = NumberKind::None;
    std::uint64_t value = 0;
};

// The number of a sub-file name written as the split writes it: at least six digits, no other
// leading zeros, not 0.
ParsedNumber ParseNumber(std::u16string_view digits) {
    if (digits.size() < 6) return {};
    if (!std::all_of(digits.begin(), digits.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) return {};
    if (digits.size() > 6 && digits.front() == u'0') return {};
    if (digits.size() > kMostDigits) return {NumberKind::TooLong, 0};
    std::uint64_t number = 0;
    for (char16_t c : digits) number = number * 10 + static_cast<std::uint64_t>(c - u'0');
    if (number == 0) return {};
    return {NumberKind::Number, number};
}

// "NAME." when the file name of path is NAME.<sub-file number>, else empty.
std::u16string_view SeriesPrefix(std::u16string_view path) {
    const std::u16string_view name = BaseName(path);
    const std::size_t dot = name.find_last_of(u'.');
    if (dot == std::u16string_view::npos || dot == 0) return {};
    if (ParseNumber(name.substr(dot + 1)).kind != NumberKind::Number) return {};
    return name.substr(0, dot + 1);
}

std::u16string Count(std::uint64_t count) { return GroupedDecimalText(static_cast<std::int64_t>(count)); }

std::u16string InBrackets(std::u16string_view path) { return u"[" + std::u16string(path) + u"]"; }

// "[a], [b] and 3 more" of the first few names.
std::u16string NameList(const std::vector<std::u16string>& names, std::size_t total) {
    std::u16string text;
    for (std::size_t i = 0; i < names.size() && i < kListedNames; ++i) {
        if (i > 0) text += u", ";
        text += names[i];
    }
    if (total > kListedNames) text += u" and " + Count(total - kListedNames) + u" more";
    return text;
}

std::u16string StrayText(const std::vector<std::u16string>& strays, std::size_t members) {
    std::vector<std::u16string> shown;
    for (std::size_t i = 0; i < strays.size() && i < kListedNames; ++i) shown.push_back(InBrackets(strays[i]));
    const bool one = strays.size() == 1;
    const std::u16string above = members == 0
                                     ? u"000001, where a series starts"
                                     : u"the series' " + Count(members) + (members == 1 ? u" sub-file" : u" sub-files");
    return NameList(shown, strays.size()) + (one ? u" is" : u" are") + u" numbered far above " + above + u"; move " +
           (one ? u"it" : u"them") + u" away or name the sub-files to merge.";
}

std::u16string GapText(const std::vector<NumberRange>& missing, std::uint64_t count) {
    std::u16string text = u"The series has gaps; " + Count(count) +
                          (count == 1 ? u" sub-file number is missing: " : u" sub-file numbers are missing: ");
    for (std::size_t i = 0; i < missing.size() && i < kListedRanges; ++i) {
        if (i > 0) text += u", ";
        text += SubFileNumberText(missing[i].first);
        if (missing[i].last != missing[i].first) text += u" to " + SubFileNumberText(missing[i].last);
    }
    if (missing.size() > kListedRanges) text += u" and " + Count(missing.size() - kListedRanges) + u" more ranges";
    return text + u".";
}

struct NumberedFile {
    std::uint64_t number = 0;
    std::u16string path;
    std::uint64_t size = 0;
};

// A split writes every part as large as the first but the last, which may be smaller; sizes
// that break this are those of another split's parts left in the same folder.
void CheckSizes(const std::vector<NumberedFile>& files, std::u16string& errorText) {
    if (files.empty()) return;
    const std::uint64_t size = files.front().size;
    std::vector<std::u16string> odd;
    std::size_t oddCount = 0;
    for (std::size_t i = 1; i < files.size(); ++i) {
        const bool last = i + 1 == files.size();
        if (last ? files[i].size <= size : files[i].size == size) continue;
        if (++oddCount <= kListedNames)
            odd.push_back(InBrackets(files[i].path) + u" has " + Count(files[i].size) + u" bytes");
    }
    if (oddCount == 0) return;
    errorText = u"The sub-files are not the parts of one split: all but the last should be as large as the first (" +
                InBrackets(files.front().path) + u", " + Count(size) + u" bytes) and the last no larger, but " +
                NameList(odd, oddCount) + u". Merge with the split's digest file or name the sub-files to merge.";
}

// The members a digest file lists: its lines naming NAME.<number>, in its order.
SeriesResult MembersFromDigestFile(std::u16string_view prefix, SubFileSeries& series, std::u16string& errorText) {
    if (!ReadDigestFile(ToFsPath(series.digestFilePath), series.digests, errorText)) return SeriesResult::Unreadable;
    for (std::size_t i = 0; i < series.digests.lines.size(); ++i) {
        const std::u16string_view name = series.digests.lines[i].name;
        if (SeriesPrefix(name) != prefix) continue;
        const std::string path = series.digests.PathOf(i).string();
        if (IsUtf8(path)) series.members.push_back(FromUtf8(path));
    }
    if (!series.members.empty()) return SeriesResult::Found;
    errorText = u"The digest file " + InBrackets(series.digestFilePath) + u" lists no sub-file named " +
                std::u16string(prefix) + u"NNNNNN.";
    return SeriesResult::Refused;
}

}  // namespace

bool HasSubFileNumber(std::u16string_view path) { return !SeriesPrefix(path).empty(); }

SeriesResult FindSubFileSeries(std::u16string_view member, SubFileSeries& series, std::u16string& errorText,
                               RunControl* control) {
    series = {};
    const std::u16string prefix(SeriesPrefix(member));
    if (prefix.empty()) {
        errorText = u"The file [" + std::u16string(member) + u"] is not a numbered sub-file.";
        return SeriesResult::NotASubFile;
    }
    const std::u16string_view directoryText = member.substr(0, member.size() - BaseName(member).size());
    const std::filesystem::path directory =
        directoryText.empty() ? std::filesystem::path(".") : ToFsPath(directoryText);

    series.digestFilePath = std::u16string(directoryText) + prefix.substr(0, prefix.size() - 1) + u".sha1";
    std::error_code error;
    if (std::filesystem::is_regular_file(ToFsPath(series.digestFilePath), error))
        return MembersFromDigestFile(prefix, series, errorText);
    series.digestFilePath.clear();

    std::vector<NumberedFile> found;
    std::size_t seen = 0;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        if (control != nullptr && ++seen % kEntriesPerCheck == 0 && !control->Checkpoint()) {
            errorText = u"The search for the series of [" + std::u16string(member) + u"] was cancelled.";
            return SeriesResult::Cancelled;
        }
        const std::string entry = it->path().filename().string();
        if (!IsUtf8(entry)) continue;
        const std::u16string entryName = FromUtf8(entry);
        if (entryName.size() <= prefix.size() || entryName.compare(0, prefix.size(), prefix) != 0) continue;
        const ParsedNumber number = ParseNumber(std::u16string_view(entryName).substr(prefix.size()));
        std::error_code typeError;
        if (number.kind == NumberKind::None || !it->is_regular_file(typeError)) continue;
        std::u16string path = std::u16string(directoryText) + entryName;
        if (number.kind == NumberKind::TooLong) {
            series.strays.push_back(std::move(path));
            continue;
        }
        const std::uintmax_t size = it->file_size(typeError);
        found.push_back({number.value, std::move(path), typeError ? 0 : static_cast<std::uint64_t>(size)});
    }
    if (error) {
        // The folder as the member's path gives it, without the separator that ends it.
        std::u16string_view shown = directoryText;
        if (shown.size() > 1) shown.remove_suffix(1);
        if (shown.empty()) shown = u".";
        errorText = FileErrorText({error.value(), "list"}, shown);
        return SeriesResult::Unreadable;
    }

    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.number < b.number; });
    const std::uint64_t plausibleHighest = found.size() + std::max<std::uint64_t>(found.size(), kStrayMargin);
    const auto beyond =
        std::find_if(found.begin(), found.end(), [&](const NumberedFile& f) { return f.number > plausibleHighest; });
    std::vector<std::u16string> strays;
    for (auto it = beyond; it != found.end(); ++it) strays.push_back(std::move(it->path));
    strays.insert(strays.end(), std::make_move_iterator(series.strays.begin()),
                  std::make_move_iterator(series.strays.end()));
    series.strays = std::move(strays);
    found.erase(beyond, found.end());

    std::uint64_t expected = 1;
    for (const NumberedFile& file : found) {
        if (file.number > expected) {
            series.missing.push_back({expected, file.number - 1});
            series.missingCount += file.number - expected;
        }
        expected = file.number + 1;
        series.members.push_back(file.path);
    }
    std::u16string problems;
    if (!series.strays.empty()) problems = StrayText(series.strays, found.size());
    if (!series.missing.empty())
        problems += (problems.empty() ? u"" : u" ") + GapText(series.missing, series.missingCount);
    if (problems.empty()) CheckSizes(found, problems);
    if (!problems.empty()) {
        errorText = std::move(problems);
        return SeriesResult::Refused;
    }
    return SeriesResult::Found;
}

}  // namespace qtxfs
