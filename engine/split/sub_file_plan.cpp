#include "engine/split/sub_file_plan.h"

#include <cstdio>
#include <functional>
#include <string>

#include "platform/text_conversion.h"

namespace qtxfs {

std::u16string SubFileNumberText(std::uint64_t number) {
    char digits[32];
    const int n = std::snprintf(digits, sizeof digits, "%.6llu", static_cast<unsigned long long>(number));
    return std::u16string(digits, digits + n);
}

std::u16string SubFileName(std::u16string_view baseName, std::uint64_t number) {
    std::u16string name(baseName);
    name += u'.';
    name += SubFileNumberText(number);
    return name;
}

std::u16string UnfinishedSubFileName(std::u16string_view baseName, std::uint64_t number) {
    constexpr std::size_t kNameLimit = 255;  // bytes, on most file systems
    constexpr std::size_t kKeptStart = 200;
    const std::u16string suffix = u"." + SubFileNumberText(number) + u".part";
    const std::string base = ToUtf8(baseName);
    if (base.size() + ToUtf8(suffix).size() <= kNameLimit) return std::u16string(baseName) + suffix;
    // Cut on a character boundary, so the kept start stays readable.
    std::size_t keep = kKeptStart;
    while (keep > 0 && (static_cast<unsigned char>(base[keep]) & 0xC0) == 0x80) --keep;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(base));
    return FromUtf8(base.substr(0, keep)) + u"~" + Ascii(hash) + suffix;
}

std::u16string_view BaseName(std::u16string_view path) {
    const std::size_t slash = path.find_last_of(u'/');
    return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

bool SubFilePlan::Build(std::u16string_view baseName, std::uint64_t count) {
    entries_.clear();
    const bool capped = count > kMaxEntries;
    const std::uint64_t kept = capped ? kMaxEntries : count;
    entries_.resize(kept);
    for (std::uint64_t i = 0; i < kept; ++i) {
        entries_[i].name = SubFileName(baseName, i + 1);
        entries_[i].selected = true;
    }
    return !capped;
}

void SubFilePlan::SetSelected(std::uint32_t index, bool selected) {
    if (index < entries_.size()) entries_[index].selected = selected;
}

bool SubFilePlan::IsSelected(std::uint32_t index) const { return index < entries_.size() && entries_[index].selected; }

const PathText* SubFilePlan::Name(std::uint32_t index) const {
    return index < entries_.size() ? &entries_[index].name : nullptr;
}

const DigestTextField* SubFilePlan::DigestText(std::uint32_t index) const {
    return index < entries_.size() ? &entries_[index].digest : nullptr;
}

void SubFilePlan::SetDigestText(std::uint32_t index, std::u16string_view text) {
    if (index < entries_.size()) entries_[index].digest = text;
}

bool SubFilePlan::IsWritten(std::uint64_t number) const {
    if (entries_.empty()) return true;
    return number >= 1 && number <= entries_.size() && entries_[number - 1].selected;
}

std::u16string InDirectory(std::u16string_view directory, std::u16string_view name) {
    std::u16string path(directory);
    if (!path.empty() && path.back() != u'/') path += u'/';
    path += name;
    return path;
}

}  // namespace qtxfs
