#include "delivery/sub_file_compressor.h"

#include <algorithm>

#include "delivery/archiver.h"
#include "platform/file.h"
#include "platform/text_conversion.h"

namespace qtxfs {

bool SubFileCompressor::AddInputFile(std::u16string_view path) {
    if (std::find(files_.begin(), files_.end(), path) != files_.end()) return false;
    files_.emplace_back(path);
    return true;
}

void SubFileCompressor::SetLevel(int level) {
    if (level >= 0 && level <= 10) level_ = level;
}

int SubFileCompressor::ArchiverLevel(ArchiveFormat, int level) {
    // Deflate and LZMA2 both count 1 (fastest) to 9 (smallest); 0 stores. The user's scale
    // reaches one step further, and 10 stays at the strongest level there is.
    return std::clamp(level, 0, 9);
}

std::u16string SubFileCompressor::LevelText(ArchiveFormat format, int level) {
    const int archiverLevel = ArchiverLevel(format, level);
    std::u16string text = format == ArchiveFormat::Zip ? u"ZIP" : u"7z";
    if (archiverLevel == 0) return text + u", stored without compression";
    text += format == ArchiveFormat::Zip ? u", deflate level " : u", LZMA2 level ";
    return text + Ascii(std::to_string(archiverLevel));
}

std::u16string_view SubFileCompressor::FormatExtension(ArchiveFormat format) {
    return format == ArchiveFormat::Zip ? u"zip" : u"7z";
}

std::u16string SubFileCompressor::CommandText() const {
    std::u16string text = u"a -t";
    text += FormatExtension(format_);
    text += u" -mx" + Ascii(std::to_string(ArchiverLevel(format_, level_)));
    text += showProgress_ ? u" " : u" -hide";
    text += u" \"" + archivePath_.Str() + u"\" ";
    for (const auto& file : files_) text += u" \"" + file + u"\" ";
    text += u" -w\"" + workingDirectory_.Str() + u"\"";
    return text;
}

bool SubFileCompressor::Compress() {
    lastError_.clear();
    ArchiveRequest request;
    request.format = format_;
    request.level = ArchiverLevel(format_, level_);
    request.archivePath = ToFsPath(archivePath_.View());
    for (const auto& file : files_) request.files.push_back(ToFsPath(file));
    request.workingDirectory = ToFsPath(workingDirectory_.View());
    const ArchiveOutcome outcome = MakeArchive(request, control_);
    if (!outcome.Made()) lastError_ = outcome.errorText;
    return outcome.Made();
}

}  // namespace qtxfs
