#include "cli/qtxfs/merge_failure_text.h"

#include <cstring>

#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

constexpr std::u16string_view kPrefix = u"qtxfs merge: ";

struct OperationWords {
    const char* operation;
    const char16_t* verb;
};

// How each failed call reads after "cannot".
constexpr OperationWords kVerbs[] = {
    {"open", u"open"},
    {"read", u"read"},
    {"write", u"write to"},
    {"create", u"create"},
    {"reserve", u"reserve space for"},
    {"map", u"map"},
    {"copy", u"copy from"},
    {"save", u"save"},
    {"fsync", u"flush"},
    {"truncate", u"truncate"},
    {"fstat", u"read the size of"},
    {"close", u"close"},
    {"lock", u"lock"},
    {"list", u"list"},
};

std::u16string Verb(const char* operation) {
    for (const auto& words : kVerbs)
        if (std::strcmp(words.operation, operation) == 0) return words.verb;
    return FromUtf8(operation);
}

std::u16string Reason(int code) {
    if (code == kNotARegularFile) return u"not a regular file (a FIFO, device or socket is not read as input)";
    char message[512];
    // GNU strerror_r may return a static string instead of filling the buffer.
    return FromUtf8(strerror_r(code, message, sizeof message));
}

bool IsUpper(char16_t c) { return c >= u'A' && c <= u'Z'; }
bool IsLower(char16_t c) { return c >= u'a' && c <= u'z'; }

std::u16string PrefixedLine(std::u16string_view engineLine) {
    std::u16string line(kPrefix);
    line += engineLine;
    // "The series ..." reads on after the prefix; "ERROR: ..." and names keep their case.
    if (engineLine.size() > 1 && IsUpper(engineLine[0]) && IsLower(engineLine[1]))
        line[kPrefix.size()] = static_cast<char16_t>(engineLine[0] - u'A' + u'a');
    return line;
}

// The engine's notes after its first line (what a stream already received), each a line of
// its own behind the prefix.
std::u16string FollowingLines(std::u16string_view engineText) {
    std::u16string lines;
    std::size_t start = engineText.find(u'\n');
    while (start != std::u16string_view::npos) {
        const std::size_t end = engineText.find(u'\n', start + 1);
        const auto line = engineText.substr(start + 1, end == std::u16string_view::npos ? end : end - start - 1);
        if (!line.empty()) lines += u"\n" + PrefixedLine(line);
        start = end;
    }
    return lines;
}

}  // namespace

std::u16string MergeErrorLine(std::u16string_view engineText) {
    return PrefixedLine(engineText.substr(0, engineText.find(u'\n'))) + FollowingLines(engineText);
}

std::u16string MergeFailureLine(const RunOutcome& outcome, std::u16string_view output) {
    if (!outcome.error) return MergeErrorLine(outcome.errorText);
    const std::u16string_view what = outcome.path.empty()     ? u""
                                     : outcome.path == output ? u"output file "
                                                              : u"sub-file ";
    const bool openToRead =
        std::strcmp(outcome.error.operation, "open") == 0 && !outcome.path.empty() && outcome.path != output;
    std::u16string line(kPrefix);
    line += u"cannot " + Verb(outcome.error.operation);
    if (!outcome.path.empty()) line += u" " + std::u16string(what) + outcome.path;
    if (openToRead) line += u" for reading";
    return line + u": " + Reason(outcome.error.code) + FollowingLines(outcome.errorText);
}

}  // namespace qtxfs::cli
