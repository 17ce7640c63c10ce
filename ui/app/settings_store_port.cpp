/*
 * Adapts the program's Settings to the port the window talks to, turning UTF-16 views into QString
 * and signed stored numbers into the unsigned ones the pages use. The page and window states are
 * gathered from separate keys and written back key by key, so each getter and its setter have to
 * name the same keys. Load and Save are the calls that take a configuration path. They share
 * keepFile_, which decides what MaySaveAtExit answers, and Save also fills lockErrorText_, which
 * LastErrorText prefers over the text from Settings.
 */
#include "ui/app/settings_store_port.h"

#include <algorithm>
#include <filesystem>

#include "config/configuration_lock.h"
#include "config/settings.h"
#include "delivery/mail_fit.h"
#include "delivery/settings_delivery.h"
#include "engine/split/sub_file_plan.h"

namespace qtxfs::ui {

namespace {
// The length is passed because a view need not end in a null; fromUtf16 copies, so the QString
// stays valid after the setting changes.
QString FromWide(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}
std::filesystem::path FsPath(const QString& path) { return std::filesystem::path(path.toStdString()); }
// Without the test a stored -1 would turn into 4294967295 when cast; here it becomes 0.
std::uint32_t NonNegative(std::int32_t value) { return value < 0 ? 0u : static_cast<std::uint32_t>(value); }
}  // namespace

// A refusal comes back as text in answer.error with the sizes left as MailFitAnswer sets them, so
// a caller has to look at error before using partSize or messageSize.
MailFitAnswer SettingsStorePort::FitSubFilesToMail(const QString& inputPath, std::uint64_t inputSize,
                                                   std::uint64_t limit) const {
    MailFitAnswer answer;
    // The addresses stand in every e-mail's header, so the size cannot be told without them.
    if (settings_.EmailSender().empty() || settings_.EmailRecipients().empty()) {
        answer.error = QStringLiteral(
            "The e-mail size is measured with the e-mail settings, which lack the sender or the recipients: "
            "set them with 'Recipients, Subject, ...' first.");
        return answer;
    }
    const std::u16string path = inputPath.toStdU16String();
    // The qualified name is needed: inside this class the plain name finds this method, not the
    // function of the namespace. Only the mail part of the delivery settings takes part in the
    // measurement.
    const MailFitResult result =
        qtxfs::FitSubFilesToMail(DeliverySettingsFrom(settings_).mail, BaseName(path), inputSize, limit);
    // This test has to come before the sizes are read, since fit holds nothing to dereference when
    // no size was found.
    if (!result.fit) {
        answer.error = FromWide(result.error);
        return answer;
    }
    answer.partSize = result.fit->partSize;
    answer.messageSize = result.fit->messageSize;
    return answer;
}

ArchiveFormat SettingsStorePort::CompressionFileFormat() const { return settings_.CompressionFileFormat(); }
std::uint32_t SettingsStorePort::CompressionRatio() const { return NonNegative(settings_.CompressionRatio()); }
QString SettingsStorePort::CompressionTempWorkingDirectory() const {
    return FromWide(settings_.CompressionTempWorkingDirectory());
}
// The return type is looked up before the class scope begins, so the plain name still means the
// type here; the declaration inside the class has to write qtxfs::LineTerminator.
LineTerminator SettingsStorePort::LineTerminator() const { return settings_.LineTerminator(); }
std::uint32_t SettingsStorePort::RecoveryPercent() const { return NonNegative(settings_.RecoveryPercent()); }
void SettingsStorePort::SetRecoveryPercent(std::uint32_t percent) {
    // The limit is applied while the value is still unsigned: 4294967295 is cut to 100, whereas
    // casting first would make it -1 and let it pass under the limit.
    settings_.SetRecoveryPercent(static_cast<std::int32_t>(std::min<std::uint32_t>(percent, 100)));
}
bool SettingsStorePort::WindowAlwaysOnTop() const { return settings_.WindowAlwaysOnTop(); }
void SettingsStorePort::SetWindowAlwaysOnTop(bool on) { settings_.SetWindowAlwaysOnTop(on); }
QString SettingsStorePort::LastAccessSplitFilename() const { return FromWide(settings_.LastAccessSplitFilename()); }
void SettingsStorePort::SetLastAccessSplitFilename(const QString& path) {
    settings_.SetLastAccessSplitFilename(path.toStdU16String());
}
QString SettingsStorePort::LastAccessSplitDirectory() const { return FromWide(settings_.LastAccessSplitDirectory()); }
void SettingsStorePort::SetLastAccessSplitDirectory(const QString& path) {
    settings_.SetLastAccessSplitDirectory(path.toStdU16String());
}
SplitPageState SettingsStorePort::LastSplitPage() const {
    SplitPageState state;
    state.size = NonNegative(settings_.SplitSize());
    // SetLastSplitPage stores the enum's own number, so renumbering SplitUnitChoice would change
    // the meaning of values saved earlier.
    state.unit = static_cast<SplitUnitChoice>(settings_.SplitUnit());
    state.openOutput = settings_.SplitFlag(SettingKey::SplitOpenOutput);
    state.compress = settings_.SplitFlag(SettingKey::SplitCompress);
    state.digestInput = settings_.SplitFlag(SettingKey::SplitDigestInput);
    state.digestSubFiles = settings_.SplitFlag(SettingKey::SplitDigestSubFiles);
    state.writeDigestFile = settings_.SplitFlag(SettingKey::SplitWriteDigestFile);
    state.email = settings_.SplitFlag(SettingKey::SplitEmail);
    state.ftp = settings_.SplitFlag(SettingKey::SplitFtp);
    return state;
}
// A size of 0 is stored as 1 and 2000000000 as 999999999, which fits the signed type, so the cast
// cannot overflow. A field added to SplitPageState needs a line here and one in LastSplitPage, or
// it is lost between sessions.
void SettingsStorePort::SetLastSplitPage(const SplitPageState& state) {
    // The page's spin box never goes past the key's range; the clamp keeps a stored file valid.
    settings_.SetSplitSize(static_cast<std::int32_t>(std::clamp<std::uint32_t>(state.size, 1, 999999999)));
    settings_.SetSplitUnit(static_cast<std::int32_t>(state.unit));
    settings_.SetSplitFlag(SettingKey::SplitOpenOutput, state.openOutput);
    settings_.SetSplitFlag(SettingKey::SplitCompress, state.compress);
    settings_.SetSplitFlag(SettingKey::SplitDigestInput, state.digestInput);
    settings_.SetSplitFlag(SettingKey::SplitDigestSubFiles, state.digestSubFiles);
    settings_.SetSplitFlag(SettingKey::SplitWriteDigestFile, state.writeDigestFile);
    settings_.SetSplitFlag(SettingKey::SplitEmail, state.email);
    settings_.SetSplitFlag(SettingKey::SplitFtp, state.ftp);
}
WindowState SettingsStorePort::LastWindow() const {
    return WindowState{settings_.WindowWidth(), settings_.WindowHeight(), settings_.WindowPage()};
}
void SettingsStorePort::SetLastWindow(const WindowState& state) {
    // A width of -1 is stored as 0 and one of 40000 as 32767. The limits apply on the way in only;
    // LastWindow hands back what Settings holds.
    settings_.SetWindowWidth(std::clamp(state.width, 0, 32767));
    settings_.SetWindowHeight(std::clamp(state.height, 0, 32767));
    settings_.SetWindowPage(std::clamp(state.page, 0, 2));
}
bool SettingsStorePort::Load(const QString& path) {
    const bool loaded = settings_.LoadConfiguration(FsPath(path));
    // Set whatever LoadConfiguration answered, because refused keys count even when the load
    // succeeds. While it is true MaySaveAtExit says no, so that an exit does not write over the
    // values that were refused.
    keepFile_ = !settings_.InvalidKeys().empty();
    return loaded;
}
bool SettingsStorePort::Save(const QString& path) {
    // Cleared first so that, once the lock is held, a failing save shows the error from Settings
    // and not that of an earlier lock attempt.
    lockErrorText_.clear();
    // The command line's "config set" changes the file under the same lock.
    ConfigurationLock lock(FsPath(path));
    if (!lock.Held()) {
        lockErrorText_ = FromWide(lock.ErrorText());
        return false;
    }
    // The lock object lives until the method returns, so the whole write happens under it. Leaving
    // on a failure keeps keepFile_ as it was: only a completed save permits saving at exit again.
    if (!settings_.SaveConfiguration(FsPath(path))) return false;
    keepFile_ = false;
    return true;
}
QString SettingsStorePort::LastErrorText() const {
    return lockErrorText_.isEmpty() ? FromWide(settings_.LastErrorText()) : lockErrorText_;
}

}  // namespace qtxfs::ui
