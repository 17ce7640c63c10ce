#include "ehlo_reply.h"

#include <strings.h>

#include <algorithm>
#include <charconv>

namespace postlark {
namespace {

// Calls the visitor with the text of each reply line after its "250-" or "250 ".
template <typename Visit>
void ForEachLine(std::string_view reply, Visit visit) {
    size_t start = 0;
    while (start < reply.size()) {
        size_t end = reply.find("\r\n", start);
        if (end == std::string_view::npos) end = reply.size();
        const std::string_view line = reply.substr(start, end - start);
        if (line.size() > 4) visit(line.substr(4));
        start = end + 2;
    }
}

bool StartsWithKeyword(std::string_view text, std::string_view keyword) {
    return text.size() >= keyword.size() && ::strncasecmp(text.data(), keyword.data(), keyword.size()) == 0;
}

}  // namespace

bool OffersExtension(std::string_view reply, std::string_view keyword) {
    bool offered = false;
    ForEachLine(reply, [&](std::string_view text) {
        if (StartsWithKeyword(text, keyword) && (text.size() == keyword.size() || text[keyword.size()] == ' ')) {
            offered = true;
        }
    });
    return offered;
}

std::optional<std::vector<std::string>> AuthMechanisms(std::string_view reply) {
    std::optional<std::vector<std::string>> mechanisms;
    ForEachLine(reply, [&](std::string_view text) {
        constexpr std::string_view kAuth = "AUTH";
        if (!StartsWithKeyword(text, kAuth)) return;
        if (text.size() > kAuth.size() && text[kAuth.size()] != ' ' && text[kAuth.size()] != '=') return;
        if (!mechanisms) mechanisms.emplace();
        std::string_view rest = text.substr(std::min(text.size(), kAuth.size() + 1));
        while (!rest.empty()) {
            const size_t blank = rest.find(' ');
            const std::string_view word = rest.substr(0, blank);
            if (!word.empty()) mechanisms->emplace_back(word);
            if (blank == std::string_view::npos) break;
            rest.remove_prefix(blank + 1);
        }
    });
    return mechanisms;
}

std::optional<uint64_t> SizeLimit(std::string_view reply) {
    std::optional<uint64_t> limit;
    ForEachLine(reply, [&](std::string_view text) {
        constexpr std::string_view kSize = "SIZE";
        if (!StartsWithKeyword(text, kSize) || (text.size() > kSize.size() && text[kSize.size()] != ' ')) return;
        std::string_view number = text.substr(std::min(text.size(), kSize.size() + 1));
        while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
        while (!number.empty() && number.back() == ' ') number.remove_suffix(1);
        uint64_t value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
        // A limit that cannot be read is no limit to heed: the server still judges the message.
        limit = error == std::errc() && end == number.data() + number.size() ? value : 0;
    });
    return limit;
}

}  // namespace postlark
