#pragma once
// The settings the pages and the main window read and write, named by their configuration keys.
#include <QString>
#include <cstdint>

#include "config/setting_choices.h"

namespace qtxfs::ui {

// The sub-file size for a mail server's size limit; partSize 0 when there is none, error says why.
struct MailFitAnswer {
    std::uint64_t partSize = 0;     // bytes of every sub-file
    std::uint64_t messageSize = 0;  // bytes of the largest e-mail it makes
    QString error;
};

// What the split page showed when the program last ended.
enum class SplitUnitChoice : int { Kilobytes = 0, Megabytes = 1, Lines = 2 };
struct SplitPageState {
    std::uint32_t size = 500;                           // SPLIT_SIZE
    SplitUnitChoice unit = SplitUnitChoice::Kilobytes;  // SPLIT_UNIT
    bool openOutput = false;                            // SPLIT_OPEN_OUTPUT
    bool compress = false;                              // SPLIT_COMPRESS
    bool digestInput = false;                           // SPLIT_DIGEST_INPUT
    bool digestSubFiles = false;                        // SPLIT_DIGEST_SUB_FILES
    bool writeDigestFile = false;                       // SPLIT_WRITE_DIGEST_FILE
    bool email = false;                                 // SPLIT_EMAIL
    bool ftp = false;                                   // SPLIT_FTP
    bool operator==(const SplitPageState&) const = default;
};

// The main window as the program last ended: its size (0 for the starting size) and its page.
struct WindowState {
    int width = 0;   // WINDOW_WIDTH
    int height = 0;  // WINDOW_HEIGHT
    int page = 0;    // WINDOW_PAGE: 0 Split, 1 Merge, 2 Options
    bool operator==(const WindowState&) const = default;
};

class SettingsPort {
public:
    virtual ~SettingsPort() = default;
    // The largest sub-file size whose e-mail, built with the e-mail settings, stays at or under
    // limit bytes, for an input of that path and size. Nothing is sent.
    virtual MailFitAnswer FitSubFilesToMail(const QString& inputPath, std::uint64_t inputSize,
                                            std::uint64_t limit) const = 0;

    virtual ArchiveFormat CompressionFileFormat() const = 0;      // COMPRESSION_FILE_FORMAT
    virtual std::uint32_t CompressionRatio() const = 0;           // COMPRESSION_RATIO
    virtual QString CompressionTempWorkingDirectory() const = 0;  // COMPRESSION_TEMP_WORKING_DIRECTORY
    virtual qtxfs::LineTerminator LineTerminator() const = 0;     // LINE_TERMINATOR
    virtual std::uint32_t RecoveryPercent() const = 0;            // RECOVERY_PERCENT, 0..100
    virtual void SetRecoveryPercent(std::uint32_t percent) = 0;

    virtual bool WindowAlwaysOnTop() const = 0;  // WINDOW_ALWAYS_ON_TOP
    virtual void SetWindowAlwaysOnTop(bool on) = 0;
    virtual QString LastAccessSplitFilename() const = 0;  // LAST_ACCESS_SPLIT_FILENAME
    virtual void SetLastAccessSplitFilename(const QString& path) = 0;
    virtual QString LastAccessSplitDirectory() const = 0;  // LAST_ACCESS_SPLIT_DIRECTORY
    virtual void SetLastAccessSplitDirectory(const QString& path) = 0;
    virtual SplitPageState LastSplitPage() const = 0;
    virtual void SetLastSplitPage(const SplitPageState& state) = 0;
    virtual WindowState LastWindow() const = 0;
    virtual void SetLastWindow(const WindowState& state) = 0;

    virtual bool Load(const QString& path) = 0;
    // False while the file holds values the last load refused: a save at exit would put other
    // values in their place behind the user's back. An explicit save (after fixing) lifts it.
    virtual bool MaySaveAtExit() const = 0;
    virtual bool Save(const QString& path) = 0;
    virtual QString LastErrorText() const = 0;
};

}  // namespace qtxfs::ui
