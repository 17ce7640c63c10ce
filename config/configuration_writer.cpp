// Settings::SaveConfiguration: the UTF-16 XML file, replaced atomically.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "config/config_path.h"
#include "config/configuration_text.h"
#include "config/setting_values.h"
#include "config/settings.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

std::string Utf16LittleEndianWithBom(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(2 + 2 * text.size());
    bytes += "\xFF\xFE";
    for (char16_t c : text) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return bytes;
}

// A configuration that is a symbolic link (kept in a dotfile repository, say) is written
// through the link instead of replacing it.
std::filesystem::path ResolveLinks(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error)) return path;
    const auto target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target;
}

void SyncDirectory(const std::filesystem::path& directory) {
    const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes the bytes to a fresh private file beside the target and renames it into place.
bool ReplaceFile(const std::filesystem::path& target, std::string_view bytes) {
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return false;
    File file(fd);
    bool ok = ::fchmod(fd, 0600) == 0 && file.WriteAll(bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    if (ok) ok = file.Close();
    if (ok) ok = ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        const int saved = errno;
        file.Close();
        ::unlink(temporary.c_str());
        errno = saved;
        return false;
    }
    SyncDirectory(target.parent_path());
    return true;
}

}  // namespace

bool Settings::SaveConfiguration(const std::filesystem::path& path) {
    // XML cannot carry U+0000, and writing something else in its place would change the value
    // behind the user's back: the value is the user's to correct.
    for (const auto& info : SettingKeys()) {
        if (std::u16string problem = TextValueProblem(info.key, ValueText(info.key)); !problem.empty()) {
            SetError(u"Cannot save the configuration file " + FromUtf8(path.string()) + u": " + problem);
            return false;
        }
    }
    BindPasswordKeyFile(PasswordKeyPathFor(path));
    const std::filesystem::path target = ResolveLinks(path);
    if (!CreateConfigurationDirectory(target) ||
        !ReplaceFile(target, Utf16LittleEndianWithBom(ConfigurationText(*this)))) {
        SetError(FileErrorText(SystemError::Now("save"), FromUtf8(path.string())));
        return false;
    }
    // The file now holds the values in use, which the user chose to save: nothing refused is left.
    invalidKeys_.clear();
    return true;
}

}  // namespace qtxfs
