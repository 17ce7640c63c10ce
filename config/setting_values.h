#pragma once
// The rules a number or flag value must meet, for the configuration reader and for qtxfs config
// set. A value outside its key's table or range is refused with a sentence naming key and value,
// never taken as some other choice: a typo must not quietly weaken a connection's security.
#include <string>
#include <string_view>

#include "config/setting_keys.h"

namespace qtxfs {

// Why a value read from a configuration file cannot be used, "FTP_PROTOCOL has the value 9,
// which is not one of 0 (ftp), ...". Empty when it can; texts and passwords can unless they hold
// U+0000 (see TextValueProblem). White space around a number is allowed, as a hand-edited file
// may have it.
std::u16string StoredValueProblem(SettingKey key, std::u16string_view text);

// Why a text or password cannot be a setting's value, "EMAIL_SUBJECT takes text without U+0000
// (NUL)": every consumer passes values on as C strings, which would end at it and lose the rest
// (a request whose security switches came after it went out without TLS). Empty when it can.
std::u16string TextValueProblem(SettingKey key, std::u16string_view text);

// The number a value StoredValueProblem accepts stands for: the number or flag, or the
// choice's number for an enumerated key (the SMTP login method too). 0 for other keys.
int StoredNumber(SettingKey key, std::u16string_view text);

// A value as a user types it: an enumerated key's word (any letter case) or number, a number
// within the key's range, a flag 0 or 1, or any text without U+0000. Either the form the file stores or why
// the value is refused, listing what the key takes.
struct UserValue {
    std::u16string stored;
    std::u16string problem;  // empty: stored holds the value
};
UserValue UserValueFor(SettingKey key, std::u16string_view text);

// The decimal integer a whole text spells (optional sign, digits only, within 32 bits).
bool WholeInteger(std::u16string_view text, int& value);

}  // namespace qtxfs
