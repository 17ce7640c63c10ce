#pragma once
// Packs sub-files into a ZIP or 7z archive of their own. The compressor keeps its settings in
// the archiver's terms and states each job as an archiver command in 7-Zip syntax
// (CommandText); the archiver layer carries out the same fields directly, so no character of a
// path can change what the command does.
#include <string>
#include <vector>

#include "platform/archive_format.h"
#include "platform/bounded_text.h"

namespace qtxfs {

class RunControl;

class SubFileCompressor {
public:
    void ClearFiles() { files_.clear(); }
    // False, changing nothing, when the list already holds exactly this path.
    bool AddInputFile(std::u16string_view path);
    void SetArchivePath(std::u16string_view path) { archivePath_.Assign(path); }
    void SetWorkingDirectory(std::u16string_view path) { workingDirectory_.Assign(path); }
    void SetFormat(ArchiveFormat format) { format_ = format; }
    // 0..10; other values are ignored.
    void SetLevel(int level);
    void SetShowProgress(bool show) { showProgress_ = show; }
    // Checked between blocks while an archive is made; may be null.
    void SetRunControl(RunControl* control) { control_ = control; }

    ArchiveFormat Format() const { return format_; }
    int Level() const { return level_; }
    const PathText& ArchivePath() const { return archivePath_; }
    const PathText& WorkingDirectory() const { return workingDirectory_; }
    bool ShowProgress() const { return showProgress_; }
    const std::vector<std::u16string>& Files() const { return files_; }

    // The user's level 0..10 as the archiver's level for a format: 0 stores, 1 to 9 are the
    // deflate (ZIP) or LZMA2 (7z) level of the same number, 10 is level 9.
    static int ArchiverLevel(ArchiveFormat format, int level);
    // "ZIP, deflate level 3", "7z, LZMA2 level 9", "ZIP, stored without compression".
    static std::u16string LevelText(ArchiveFormat format, int level);
    // "zip" or "7z".
    static std::u16string_view FormatExtension(ArchiveFormat format);

    // The job in 7-Zip command syntax: a -t<type> -mx<level> [-hide] "archive"  "file"  -w"dir".
    std::u16string CommandText() const;

    // Makes the archive. True when it stands complete at the archive path; otherwise
    // LastErrorText says why (empty after a cancel).
    bool Compress();
    const std::u16string& LastErrorText() const { return lastError_; }

private:
    ArchiveFormat format_ = ArchiveFormat::Zip;
    int level_ = 5;
    PathText archivePath_;
    PathText workingDirectory_;
    bool showProgress_ = false;
    std::vector<std::u16string> files_;
    RunControl* control_ = nullptr;
    std::u16string lastError_;
};

}  // namespace qtxfs
