// Any text as a stored FTP password, and any single-byte password to store. Decoding a stored
// form never fails or reads past it and gives a password without NUL; a password of Latin-1
// characters without NUL, protected, decodes to itself; and the configuration's Base64 gives
// back any bytes it encoded.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "config/base64.h"
#include "config/password_key.h"
#include "config/password_protection.h"
#include "platform/text_conversion.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

const qtxfs::PasswordKey& FixedKey() {
    static const qtxfs::PasswordKey key = [] {
        qtxfs::PasswordKey parsed;
        std::u16string error;
        if (!qtxfs::ParsePasswordKey("fuzzing-key-0123\nvector-1\n", parsed, error)) std::abort();
        return parsed;
    }();
    return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtxfs;
    FuzzedDataProvider input(data, size);
    const std::string stored = input.ConsumeRandomLengthString(512);
    const std::string bytes = input.ConsumeRemainingBytesAsString();

    for (const std::u16string& form : {FromSingleByte(stored), FromUtf8(stored)}) {
        const std::u16string password = UnprotectPassword(form, FixedKey());
        FUZZ_CHECK(password.find(u'\0') == std::u16string::npos);
    }
    (void)Base64Decode(stored);

    FUZZ_CHECK(Base64Decode(Base64Encode(bytes)) == bytes);

    std::string latin1 = bytes;
    latin1.erase(std::remove(latin1.begin(), latin1.end(), '\0'), latin1.end());
    const std::u16string clear = FromSingleByte(latin1);
    FUZZ_CHECK(UnprotectPassword(ProtectPassword(clear, FixedKey()), FixedKey()) == clear);
    return 0;
}
