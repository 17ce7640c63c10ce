/*
 * Checks setting values and converts them between the file's text, the user's input and plain
 * numbers. StoredValueProblem and StoredNumber take text from the file and forgive white space
 * around numbers and choices; UserValueFor takes what a user typed, untrimmed, accepts the choice
 * words as well, and returns the form to store. Problems come back as message text, and an empty
 * message means the value is acceptable. StoredNumber checks no range, so a caller that needs one
 * has to ask StoredValueProblem too.
 */
#include "config/setting_values.h"

#include <cstdint>
#include <utility>

#include "config/setting_choices.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

struct Range {
    int low;
    int high;
};

// The range of a number or flag key that has no table of choices.
Range RangeOf(SettingKey key) {
    switch (key) {
        case SettingKey::FtpPortNo:
        case SettingKey::SmtpPortNo: return {1, 65535};
        case SettingKey::CompressionRatio: return {0, 10};
        case SettingKey::DeliveryRetries: return {0, 10};
        case SettingKey::DeliveryQueue: return {1, 64};
        case SettingKey::RecoveryPercent: return {0, 100};
        case SettingKey::SplitSize: return {1, 999999999};
        case SettingKey::SplitUnit: return {0, 2};
        // 0: the window's own starting size.
        case SettingKey::WindowWidth:
        case SettingKey::WindowHeight: return {0, 32767};
        case SettingKey::WindowPage: return {0, 2};
        // Any key not listed above lands here, so a new number key without a case would be held to
        // 0 or 1.
        default: return {0, 1};  // the flags
    }
}

// The range runs from tab to carriage return, taking in line feed, vertical tab and form feed;
// other Unicode spaces do not count.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// The result is a view into the caller's text and must not outlive it.
std::u16string_view Trimmed(std::u16string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Folds A to Z only, whatever the locale, which is enough for the ASCII words and names in the
// choice tables.
char16_t Lower(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

std::u16string Decimal(int value) { return Ascii(std::to_string(value)); }

// A value quoted in an error: long or multi-line texts would bury the message.
std::u16string Shown(std::u16string_view text) {
    constexpr std::size_t kShownLength = 40;
    std::u16string shown;
    // Control characters become '?', so a line break inside a value cannot split the message.
    for (char16_t c : text.substr(0, kShownLength)) shown += c < u' ' ? u'?' : c;
    if (text.size() > kShownLength) shown += u"...";
    if (shown.empty()) return u"(empty)";
    // A plain word or number reads best bare; quotes show where spaces begin and end.
    for (char16_t c : shown)
        if (c == u' ' || c == u'"') return u"\"" + shown + u"\"";
    return shown;
}

// The login method is the one enumerated key stored by name. The answer is also true for free-text
// keys, so this is no test for a numeric key.
bool IsNumberStored(SettingKey key) { return key != SettingKey::SmtpAuthType; }

// "0 (ftp), 1 (ftps), ..." or "(empty) (none), PLAIN (plain), ...".
std::u16string StoredChoiceList(SettingKey key) {
    std::u16string list;
    for (const auto& choice : ChoicesOf(key)) {
        if (!list.empty()) list += u", ";
        list += (choice.stored.empty() ? std::u16string(u"(empty)") : std::u16string(choice.stored)) + u" (" +
                std::u16string(choice.word) + u")";
    }
    return list;
}

// "0 or 1" for a flag, "a number from 1 to 65535" for a number.
std::u16string RangePhrase(SettingKey key) {
    const Range range = RangeOf(key);
    if (range.high == 1) return u"0 or 1";
    return u"a number from " + Decimal(range.low) + u" to " + Decimal(range.high);
}

std::u16string KeyName(SettingKey key) { return std::u16string(SettingKeyInfoOf(key).name); }

// False for SmtpAuthType, whose kind is Text although it has choices; callers therefore look at
// ChoicesOf first.
bool IsChecked(SettingKey key) {
    const SettingKind kind = SettingKeyInfoOf(key).kind;
    return kind == SettingKind::Number || kind == SettingKind::Flag;
}

bool HoldsNul(std::u16string_view text) { return text.find(u'\0') != std::u16string_view::npos; }

}  // namespace

// Takes an optional sign and digits that fill the whole text: "+5" gives 5, while "", "-" and " 5"
// fail. value is left untouched on failure.
bool WholeInteger(std::u16string_view text, int& value) {
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == u'-';
    if (!text.empty() && (text[0] == u'-' || text[0] == u'+')) i = 1;
    if (i == text.size()) return false;
    std::int64_t number = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < u'0' || text[i] > u'9') return false;
        number = number * 10 + (text[i] - u'0');
        // Testing after each digit keeps the 64-bit sum from overflowing however long the text is.
        // 2147483647 passes and 2147483648 does not; the sign is applied later, so -2147483648 is
        // refused as well.
        if (number > INT32_MAX) return false;
    }
    value = static_cast<int>(negative ? -number : number);
    return true;
}

std::u16string TextValueProblem(SettingKey key, std::u16string_view text) {
    if (!HoldsNul(text)) return {};
    return KeyName(key) + u" takes text without U+0000 (NUL)";
}

std::u16string StoredValueProblem(SettingKey key, std::u16string_view text) {
    const bool enumerated = !ChoicesOf(key).empty();
    const std::u16string start = KeyName(key) + u" has the value " + Shown(text) + u", which ";
    // Free text is judged as it stands, untrimmed, since its spaces may belong to the value.
    if (!enumerated && !IsChecked(key)) return HoldsNul(text) ? start + u"holds U+0000 (NUL)" : std::u16string();
    const std::u16string_view value = Trimmed(text);
    // A blank value trims to empty text and so matches the first choice, whose stored form is
    // empty; the word "none" itself is not a stored form and is refused.
    if (!IsNumberStored(key)) {
        for (const auto& choice : ChoicesOf(key))
            if (SameIgnoringCase(value, choice.stored)) return {};
        return start + u"is not one of " + StoredChoiceList(key);
    }
    int number = 0;
    if (enumerated) {
        if (WholeInteger(value, number))
            for (const auto& choice : ChoicesOf(key))
                if (choice.number == number) return {};
        return start + u"is not one of " + StoredChoiceList(key);
    }
    const Range range = RangeOf(key);
    if (WholeInteger(value, number) && number >= range.low && number <= range.high) return {};
    return start + u"is not " + RangePhrase(key);
}

// Unreadable text gives 0, which cannot be told from a real 0, and the range is not looked at:
// "70000" for a port comes back as 70000.
int StoredNumber(SettingKey key, std::u16string_view text) {
    const std::u16string_view value = Trimmed(text);
    if (!IsNumberStored(key)) {
        for (const auto& choice : ChoicesOf(key))
            if (SameIgnoringCase(value, choice.stored)) return choice.number;
        return 0;
    }
    int number = 0;
    return WholeInteger(value, number) ? number : 0;
}

UserValue UserValueFor(SettingKey key, std::u16string_view text) {
    const auto choices = ChoicesOf(key);
    if (!choices.empty()) {
        int number = -1;
        const bool isNumber = IsNumberStored(key) && WholeInteger(text, number);
        std::u16string words;
        std::u16string numbers;
        for (const auto& choice : choices) {
            // Whichever way the choice was typed, the stored form is returned: "SFTP" and "3" both
            // give "3", and "plain" gives "PLAIN". The empty stored name is left out of the
            // comparison, so that typing nothing does not select "none".
            if (SameIgnoringCase(text, choice.word) || (isNumber && number == choice.number) ||
                (!IsNumberStored(key) && !choice.stored.empty() && SameIgnoringCase(text, choice.stored)))
                return {std::u16string(choice.stored), {}};
            words += (words.empty() ? u"" : u", ") + std::u16string(choice.word);
            numbers += (numbers.empty() ? u"" : u", ") + Decimal(choice.number);
        }
        return {{},
                KeyName(key) + u" takes " + words + (IsNumberStored(key) ? u" (or " + numbers + u")" : u"") +
                    u", not " + Shown(text)};
    }
    if (!IsChecked(key)) {
        if (std::u16string problem = TextValueProblem(key, text); !problem.empty()) return {{}, std::move(problem)};
        return {std::u16string(text), {}};
    }
    const Range range = RangeOf(key);
    int number = 0;
    // Writing the number out again normalises it: "+025" is stored as "25".
    if (WholeInteger(text, number) && number >= range.low && number <= range.high) return {Decimal(number), {}};
    return {{}, KeyName(key) + u" takes " + RangePhrase(key) + u", not " + Shown(text)};
}

}  // namespace qtxfs
