#include "engine/temporary_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <random>
#include <string_view>
#include <system_error>

namespace qtxfs {

namespace {
constexpr int kAttempts = 100;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

constexpr std::size_t kLetterCount = 6;
constexpr std::string_view kSuffix = ".part";
// The longest file name most file systems take.
constexpr std::size_t kNameLimit = 255;
// How much of a long name its temporaries keep.
constexpr std::size_t kKeptStart = 200;

// A hash that does not change between builds or runs: a temporary left by one version is
// found by the next.
std::uint64_t StableHash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// What every temporary name of target starts with.
std::string NameStem(const std::filesystem::path& target) {
    const std::string base = target.filename().string();
    if (1 + base.size() + 1 + kLetterCount + kSuffix.size() <= kNameLimit) return "." + base + ".";
    // Cut between characters, not inside one.
    std::size_t cut = kKeptStart;
    while (cut > 0 && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(StableHash(base)));
    return "." + base.substr(0, cut) + "~" + hash + ".";
}

std::string RandomLetters(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string letters(kLetterCount, 'x');
    for (char& c : letters) c = kLetters[pick(random)];
    return letters;
}
}  // namespace

bool TemporaryFile::Create(const std::filesystem::path& target) {
    Discard();
    std::random_device seed;
    std::mt19937 random(seed());
    const std::filesystem::path directory = target.parent_path();
    const std::string stem = NameStem(target);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::filesystem::path candidate = directory / (stem + RandomLetters(random) + std::string(kSuffix));
        if (file_.Open(candidate, File::Mode::CreateNew)) {
            target_ = target;
            path_ = candidate;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool TemporaryFile::Commit(bool durable) {
    bool ok = !durable || file_.Sync();
    ok = file_.Close() && ok;
    if (ok) {
        std::error_code error;
        std::filesystem::rename(path_, target_, error);
        if (error) {
            ok = false;
            errno = error.value();
        }
    }
    if (!ok) {
        const int code = errno;
        Discard();
        errno = code;
        return false;
    }
    path_.clear();
    if (durable && !SyncDirectoryOf(target_)) return false;
    return true;
}

void TemporaryFile::Discard() {
    file_.Close();
    if (path_.empty()) return;
    const int code = errno;
    DeleteFile(path_);
    errno = code;
    path_.clear();
}

bool TemporaryFile::IsTemporaryNameFor(const std::string& name, const std::filesystem::path& target) {
    const std::string stem = NameStem(target);
    if (name.size() != stem.size() + kLetterCount + kSuffix.size()) return false;
    if (name.compare(0, stem.size(), stem) != 0 || !name.ends_with(kSuffix)) return false;
    const std::string_view letters = std::string_view(name).substr(stem.size(), kLetterCount);
    const std::string_view allowed(kLetters, sizeof kLetters - 1);
    return std::all_of(letters.begin(), letters.end(),
                       [&](char c) { return allowed.find(c) != std::string_view::npos; });
}

std::vector<std::filesystem::path> TemporaryFile::RemoveLeftovers(const std::filesystem::path& target) {
    std::vector<std::filesystem::path> removed;
    const std::filesystem::path directory = target.has_parent_path() ? target.parent_path() : ".";
    // The folder's other entries are never touched: only names of target's temporaries are
    // looked at, and of those only the caller's own regular files go.
    std::error_code error;
    for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!IsTemporaryNameFor(name, target)) continue;
        const std::filesystem::path path = target.has_parent_path() ? directory / name : std::filesystem::path(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        if (DeleteFile(path)) removed.push_back(path);
    }
    return removed;
}

}  // namespace qtxfs
