#include "config/settings.h"
#include "ui/dialogs/settings_dialogs.h"

namespace qtxfs::ui {

namespace {
QString Q(std::u16string_view text) { return QString::fromStdU16String(std::u16string(text)); }
std::u16string U(const QString& text) { return text.toStdU16String(); }
}  // namespace

OptionsValues SettingsOptionsAccess::Load() const {
    return {Q(settings_.SmtpServer()),          settings_.SmtpPortNo(),
            settings_.CompressionFileFormat(),  settings_.CompressionRatio(),
            Q(settings_.CompressionTempWorkingDirectory()), settings_.LineTerminator()};
}

void SettingsOptionsAccess::Store(const OptionsValues& v) {
    settings_.SetSmtpServer(U(v.smtpServer));
    settings_.SetSmtpPortNo(v.smtpPort);
    settings_.SetCompressionFileFormat(v.compressionFormat);
    settings_.SetCompressionRatio(v.compressionRatio);
    settings_.SetCompressionTempWorkingDirectory(U(v.temporaryDirectory));
    settings_.SetLineTerminator(v.lineTerminator);
}

}  // namespace qtxfs::ui
