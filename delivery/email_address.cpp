#include "delivery/email_address.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <memory>

#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

constexpr char kAddressPattern[] =
    R"(^[a-zA-Z][\w\.-]*[a-zA-Z0-9]@[a-zA-Z0-9][\w\.-]*[a-zA-Z0-9]\.[a-zA-Z][a-zA-Z\.]*[a-zA-Z]$)";

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

bool MatchesAddressPattern(const std::string& text) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    std::unique_ptr<pcre2_code, CodeDeleter> code(pcre2_compile(
        reinterpret_cast<PCRE2_SPTR>(kAddressPattern), PCRE2_ZERO_TERMINATED, 0, &errorCode, &errorOffset, nullptr));
    if (!code) return false;
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> match(
        pcre2_match_data_create_from_pattern(code.get(), nullptr));
    if (!match) return false;
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match.get(),
                       nullptr) >= 0;
}

}  // namespace

bool IsValidEmailAddress(std::u16string_view address) {
    for (char16_t c : address) {
        // "$" also matches before a final line feed, and a cut at a wide character would
        // validate a different address than the one given.
        if (c < 0x20 || c > 0xFF) return false;
    }
    return MatchesAddressPattern(ToSingleByte(address));
}

std::vector<std::u16string> SplitAddressList(std::u16string_view list, std::u16string_view separators) {
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = list.find_first_of(separators, start);
        const std::size_t stop = end == std::u16string_view::npos ? list.size() : end;
        if (stop > start) pieces.emplace_back(list.substr(start, stop - start));
        if (end == std::u16string_view::npos) break;
        start = end + 1;
    }
    return pieces;
}

bool IsValidEmailAddressList(std::u16string_view list, std::u16string_view separators) {
    if (list.empty() || separators.empty()) return true;
    for (const auto& piece : SplitAddressList(list, separators)) {
        if (!IsValidEmailAddress(piece)) return false;
    }
    return true;
}

}  // namespace qtxfs
