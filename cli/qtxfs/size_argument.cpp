#include "cli/qtxfs/size_argument.h"

#include <cctype>
#include <limits>
#include <optional>

namespace qtxfs::cli {
namespace {

constexpr std::string_view kUnitsText = "K, M, G, T, KiB, MiB, GiB, TiB (1024^n) or KB, MB, GB, TB (1000^n)";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The multiplier a unit names, or nothing for a word that is no unit.
std::optional<std::uint64_t> UnitFactor(std::string_view unit) {
    if (unit.empty()) return 1;
    static constexpr std::string_view kLetters = "kmgt";
    const std::size_t power = kLetters.find(Lower(unit[0]));
    if (power == std::string_view::npos) return std::nullopt;
    std::string tail;
    for (char c : unit.substr(1)) tail += Lower(c);
    std::uint64_t base;
    if (tail.empty() || tail == "ib")
        base = 1024;
    else if (tail == "b")
        base = 1000;
    else
        return std::nullopt;
    std::uint64_t factor = 1;
    for (std::size_t i = 0; i <= power; ++i) factor *= base;
    return factor;
}

}  // namespace

std::string ReadSize(std::string_view text, std::uint64_t& bytes) {
    if (text.empty()) return "a size cannot be empty";
    if (text[0] == '-') return "a size cannot be negative";
    std::size_t digits = 0;
    while (digits < text.size() && IsDigit(text[digits])) ++digits;
    if (digits < text.size() && (text[digits] == '.' || text[digits] == ',') && digits + 1 < text.size() &&
        IsDigit(text[digits + 1]))
        return "a size is a whole number of bytes or units (1536M, not 1.5G)";
    if (digits == 0) return "not a number of bytes";
    const std::string_view unit = text.substr(digits);
    const auto factor = UnitFactor(unit);
    if (!factor) return "unknown unit " + std::string(unit) + "; use " + std::string(kUnitsText);
    constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t count = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        if (count > (kMost - digit) / 10) return "too large: the most is " + std::to_string(kMost) + " bytes";
        count = count * 10 + digit;
    }
    if (count == 0) return "a size must be more than zero";
    if (count > kMost / *factor) return "too large: the most is " + std::to_string(kMost) + " bytes";
    bytes = count * *factor;
    return {};
}

std::string ReadSizeOption(std::string_view option, const std::string& value, std::uint64_t& bytes) {
    const std::string problem = ReadSize(value, bytes);
    if (problem.empty()) return {};
    return std::string(option) + (value.empty() ? "" : " ") + value + ": " + problem;
}

}  // namespace qtxfs::cli
