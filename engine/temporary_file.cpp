#include "engine/temporary_file.h"

#include <cerrno>
#include <random>
#include <system_error>

namespace qtxfs {

namespace {
constexpr int kAttempts = 100;
constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string RandomLetters(std::mt19937& random) {
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    std::string letters(6, 'x');
    for (char& c : letters) c = kLetters[pick(random)];
    return letters;
}
}  // namespace

bool TemporaryFile::Create(const std::filesystem::path& target) {
    Discard();
    std::random_device seed;
    std::mt19937 random(seed());
    const std::filesystem::path directory = target.parent_path();
    const std::string base = target.filename().string();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const std::filesystem::path candidate = directory / ("." + base + "." + RandomLetters(random) + ".part");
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

}  // namespace qtxfs
