#pragma once
// The settings port bound to the program's Settings and its configuration file.
#include "ui/pages/settings_port.h"

namespace qtxfs {
class Settings;
}

namespace qtxfs::ui {

class SettingsStorePort final : public SettingsPort {
public:
    explicit SettingsStorePort(Settings& settings) : settings_(settings) {}

    MailFitAnswer FitSubFilesToMail(const QString& inputPath, std::uint64_t inputSize,
                                    std::uint64_t limit) const override;
    ArchiveFormat CompressionFileFormat() const override;
    std::uint32_t CompressionRatio() const override;
    QString CompressionTempWorkingDirectory() const override;
    qtxfs::LineTerminator LineTerminator() const override;
    std::uint32_t RecoveryPercent() const override;
    void SetRecoveryPercent(std::uint32_t percent) override;
    bool WindowAlwaysOnTop() const override;
    void SetWindowAlwaysOnTop(bool on) override;
    QString LastAccessSplitFilename() const override;
    void SetLastAccessSplitFilename(const QString& path) override;
    QString LastAccessSplitDirectory() const override;
    void SetLastAccessSplitDirectory(const QString& path) override;
    SplitPageState LastSplitPage() const override;
    void SetLastSplitPage(const SplitPageState& state) override;
    WindowState LastWindow() const override;
    void SetLastWindow(const WindowState& state) override;
    bool Load(const QString& path) override;
    bool MaySaveAtExit() const override { return !keepFile_; }
    // Under the configuration's lock, as every writer of the file.
    bool Save(const QString& path) override;
    QString LastErrorText() const override;

private:
    Settings& settings_;
    QString lockErrorText_;  // why the last Save could not take the lock
    bool keepFile_ = false;  // the last load refused values, and no save has happened since
};

}  // namespace qtxfs::ui
