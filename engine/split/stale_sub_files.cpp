#include "engine/split/stale_sub_files.h"

#include <algorithm>
#include <filesystem>

#include "engine/split/sub_file_plan.h"
#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs {

bool ListNumberedFiles(std::u16string_view directory, std::u16string_view baseName, std::vector<NumberedFile>& files,
                       SystemError& error) {
    files.clear();
    const std::string prefix = ToUtf8(baseName) + ".";
    std::error_code code;
    std::filesystem::directory_iterator entries(ToFsPath(directory), code);
    for (; !code && entries != std::filesystem::directory_iterator(); entries.increment(code)) {
        const std::string name = entries->path().filename().string();
        if (name.size() < prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = name.substr(prefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
        NumberedFile file;
        file.name = FromUtf8(name);
        std::uint64_t number = 0;
        for (char c : digits) {
            const auto digit = static_cast<std::uint64_t>(c - '0');
            if (number > (UINT64_MAX - digit) / 10) {
                number = UINT64_MAX;
                break;
            }
            number = number * 10 + digit;
        }
        file.number = number;
        file.canonical = number != UINT64_MAX && SubFileNumberText(number) == FromUtf8(digits);
        std::error_code sizeError;
        if (entries->symlink_status(sizeError).type() == std::filesystem::file_type::regular)
            file.bytes = entries->file_size(sizeError);
        if (sizeError) file.bytes = 0;
        files.push_back(std::move(file));
    }
    if (code) {
        error = {code.value(), "open"};
        return false;
    }
    std::sort(files.begin(), files.end(), [](const NumberedFile& a, const NumberedFile& b) { return a.name < b.name; });
    return true;
}

std::vector<std::u16string> StaleNames(const std::vector<NumberedFile>& files, std::uint64_t count) {
    std::vector<std::u16string> stale;
    for (const NumberedFile& file : files)
        if (!file.canonical || file.number == 0 || file.number > count) stale.push_back(file.name);
    return stale;
}

std::u16string NamesInBrief(const std::vector<std::u16string>& names, std::size_t shown) {
    std::u16string text;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i) {
        if (i > 0) text += u", ";
        text += names[i];
    }
    if (names.size() > shown) text += u" and " + Ascii(std::to_string(names.size() - shown)) + u" more";
    return text;
}

}  // namespace qtxfs
