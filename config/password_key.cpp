/*
 * Loads, parses and creates the key file. LoadPasswordKey drives the rest: it reads the file and
 * hands the text to ParsePasswordKey, or, when the file is absent and creation is allowed, draws a
 * random key and publishes it through CreateKeyFile. PasswordKeyText and ParsePasswordKey must
 * stay inverse, since what one writes the other has to read on a later run. The file helpers
 * report their cause through errno, so nothing that may change errno belongs between a failing
 * helper and the code that tests it.
 */
#include "config/password_key.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <cerrno>
#include <random>

#include "config/config_path.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

// Larger than any well-formed key file; a bigger file is certainly not one.
constexpr std::int64_t kMaxKeyFileSize = 4096;

// The space passes, although RandomPasswordKey never draws one, so a hand-made key may hold it.
// Bytes from 0x80 up fail either way: they are negative where char is signed and above 0x7E where
// it is not.
bool IsPrintable(char c) { return c >= 0x20 && c <= 0x7E; }

// Cuts the first line off text and leaves the remainder there: "a\r\nb" gives "a" and leaves "b".
// A last line without a break is still taken, and an empty line counts as success; false means
// nothing was left.
bool TakeLine(std::string_view& text, std::string_view& line) {
    if (text.empty()) return false;
    const std::size_t end = text.find('\n');
    line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return true;
}

// N follows from the array passed in, so key and vector share this code. Characters before a
// refused one are already stored, so out has meaning only after true.
template <std::size_t N>
bool ParseLine(std::string_view line, std::array<unsigned char, N>& out) {
    if (line.size() != N) return false;
    for (std::size_t i = 0; i < N; ++i) {
        if (!IsPrintable(line[i])) return false;
        out[i] = static_cast<unsigned char>(line[i]);
    }
    return true;
}

std::u16string KeyFileError(const std::filesystem::path& keyFile, std::u16string_view reason) {
    return u"Password key file " + FromUtf8(keyFile.string()) + u": " + std::u16string(reason);
}

bool ReadKeyFile(const std::filesystem::path& keyFile, std::string& text) {
    File file;
    if (!file.Open(keyFile, File::Mode::Read)) return false;
    const std::int64_t size = file.Size();
    if (size < 0) return false;
    if (size > kMaxKeyFileSize) {
        // Size() succeeded, so errno could still hold an older value; a stale ENOENT would make
        // LoadPasswordKey take this file for a missing one.
        errno = EFBIG;
        return false;
    }
    text.resize(static_cast<std::size_t>(size));
    const std::int64_t got = file.ReadAt(text.data(), text.size(), 0);
    if (got < 0) return false;
    // The file may have shrunk since its size was taken; keep only the bytes really read.
    text.resize(static_cast<std::size_t>(got));
    return true;
}

// Writes the new key under a temporary name and links it into place, so a reader never sees a
// half-written key file and two processes creating one at once agree on a single key.
bool CreateKeyFile(const std::filesystem::path& keyFile, const PasswordKey& key, bool& alreadyThere) {
    alreadyThere = false;
    if (!CreateConfigurationDirectory(keyFile)) return false;
    std::string pattern = (keyFile.parent_path() / ".password.key.XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return false;
    File file(fd);
    const std::string text = PasswordKeyText(key);
    bool ok = ::fchmod(fd, 0600) == 0 && file.WriteAll(text.data(), text.size()) && ::fsync(fd) == 0;
    // Closed before linking, so that an error reported only at close still keeps the key from
    // being published.
    if (ok) ok = file.Close();
    // The unlink below may overwrite errno, so the cause is kept and put back for the caller's
    // message.
    int saved = errno;
    // link() fails with EEXIST when the name is taken, where rename() would replace the file and
    // lose the key that stored passwords depend on.
    if (ok && ::link(pattern.c_str(), keyFile.c_str()) != 0) {
        saved = errno;
        ok = false;
        alreadyThere = saved == EEXIST;
    }
    ::unlink(pattern.c_str());
    errno = saved;
    return ok;
}

}  // namespace

bool ParsePasswordKey(std::string_view text, PasswordKey& key, std::u16string& error) {
    std::string_view keyLine, ivLine;
    if (!TakeLine(text, keyLine) || !ParseLine(keyLine, key.key)) {
        error = u"the first line must be the key, 16 printable ASCII characters";
        return false;
    }
    if (!TakeLine(text, ivLine) || !ParseLine(ivLine, key.iv)) {
        error = u"the second line must be the initialisation vector, 8 printable ASCII characters";
        return false;
    }
    // TakeLine has already removed the second line's break, so whatever remains is a third line,
    // even an empty one: a file ending in two line breaks is refused.
    if (!text.empty()) {
        error = u"unexpected text after the second line";
        return false;
    }
    return true;
}

std::string PasswordKeyText(const PasswordKey& key) {
    std::string text(key.key.begin(), key.key.end());
    text += '\n';
    text.append(key.iv.begin(), key.iv.end());
    text += '\n';
    return text;
}

PasswordKey RandomPasswordKey() {
    // Printable characters without the space: '!' .. '~', 94 of them. Rejection sampling keeps
    // every character equally likely.
    constexpr unsigned kChoices = 94;
    // 256 / 94 * 94 = 188: bytes 0 to 187 cover the 94 characters exactly twice, while 188 to 255
    // would favour the first 68 and are drawn again. Byte 95, for one, gives 95 % 94 = 1, the
    // character after '!'.
    constexpr unsigned kLimit = 256 / kChoices * kChoices;
    auto fill = [&](unsigned char* out, std::size_t count) {
        std::size_t have = 0;
        while (have < count) {
            unsigned char random[64];
            if (RAND_bytes(random, sizeof random) != 1) {
                std::random_device device;  // getrandom() underneath on Linux
                for (auto& b : random) b = static_cast<unsigned char>(device());
            }
            for (unsigned char b : random) {
                if (have == count) break;
                if (b < kLimit) out[have++] = static_cast<unsigned char>('!' + b % kChoices);
            }
        }
    };
    PasswordKey key;
    fill(key.key.data(), key.key.size());
    fill(key.iv.data(), key.iv.size());
    return key;
}

bool LoadPasswordKey(const std::filesystem::path& keyFile, MissingKeyFile missing, PasswordKey& key,
                     std::u16string& error) {
    // Without creating, the key is wanted for reading a stored password: say what that costs.
    const std::u16string_view consequence =
        missing == MissingKeyFile::Fail ? u"; the stored password cannot be read" : u"";
    // Two rounds at most: a file that appears while we create ours is read on the second.
    for (int round = 0; round < 2; ++round) {
        std::string text;
        if (ReadKeyFile(keyFile, text)) {
            std::u16string reason;
            if (!ParsePasswordKey(text, key, reason)) {
                error = KeyFileError(keyFile, reason) + std::u16string(consequence);
                return false;
            }
            return true;
        }
        // Only a file that does not exist may lead to a new key. A permission or read error stops
        // here, because the key may well be there.
        if (errno != ENOENT) {
            error = KeyFileError(keyFile, SystemErrorText()) + std::u16string(consequence);
            return false;
        }
        if (missing == MissingKeyFile::Fail) {
            // The configuration was copied or restored without its key file: no other key reads it.
            error = u"the key file " + FromUtf8(keyFile.string()) +
                    u" is missing; the stored password cannot be read (restore the key file, or enter the password "
                    u"again)";
            return false;
        }
        const PasswordKey fresh = RandomPasswordKey();
        bool alreadyThere = false;
        if (CreateKeyFile(keyFile, fresh, alreadyThere)) {
            key = fresh;
            return true;
        }
        if (!alreadyThere) {
            error = KeyFileError(keyFile, SystemErrorText());
            return false;
        }
    }
    // Reached when both rounds found no file to read and yet the name taken on creating, as with a
    // dangling symbolic link: opening it gives ENOENT, linking over it EEXIST.
    error = KeyFileError(keyFile, u"could not be read or created");
    return false;
}

}  // namespace qtxfs
