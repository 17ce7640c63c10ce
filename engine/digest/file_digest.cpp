#include "engine/digest/file_digest.h"

#include <memory>

#include "engine/digest/sha1.h"
#include "platform/file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {

bool DigestFile(const std::filesystem::path& path, std::u16string& digestText, std::u16string& errorText) {
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        errorText = FileErrorText(file.LastError(), FromUtf8(path.string()));
        return false;
    }
    file.AdviseSequential();
    // Large enough to keep system calls rare, small enough to stay in the L2 cache.
    constexpr std::size_t kBuffer = 256 * 1024;
    const std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[kBuffer]);
    Sha1Context context;
    Sha1Init(context);
    std::uint64_t offset = 0;
    for (;;) {
        const std::int64_t n = file.ReadAt(buffer.get(), kBuffer, offset);
        if (n < 0) {
            errorText = FileErrorText(file.LastError(), FromUtf8(path.string()));
            return false;
        }
        if (n == 0) break;
        Sha1Update(context, buffer.get(), static_cast<std::uint32_t>(n));
        offset += static_cast<std::uint64_t>(n);
    }
    Sha1Digest digest;
    Sha1Final(context, digest);
    digestText = DigestText(digest);
    return true;
}

}  // namespace qtxfs
