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

}  // namespace

std::u16string MergeErrorLine(std::u16string_view engineText) {
    std::u16string line(kPrefix);
    line += engineText;
    // "The series ..." reads on after the prefix; "ERROR: ..." and names keep their case.
    if (engineText.size() > 1 && IsUpper(engineText[0]) && IsLower(engineText[1]))
        line[kPrefix.size()] = static_cast<char16_t>(engineText[0] - u'A' + u'a');
    return line;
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
    return line + u": " + Reason(outcome.error.code);
}

}  // namespace qtxfs::cli
