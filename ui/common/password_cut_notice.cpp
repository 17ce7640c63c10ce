#include "ui/common/password_cut_notice.h"

#include "config/settings.h"
#include "ui/common/message_box.h"

namespace qtxfs::ui {

bool WarnWhenPasswordIsCut(QWidget* owner, const QString& typed) {
    // Looked at in place, so no further copy of the password is made.
    const std::u16string_view text(reinterpret_cast<const char16_t*>(typed.utf16()), typed.size());
    const std::size_t kept = Settings::KeptFtpPasswordLength(text);
    if (kept >= text.size()) return false;
    ShowBox(owner, QStringLiteral("Warning"),
            QStringLiteral("The password is cut to %1 characters: at most %2 are kept, and none from the first "
                           "character beyond U+00FF.")
                .arg(kept)
                .arg(Settings::kFtpPasswordMaxLength),
            BoxIcon::Warning);
    return true;
}

}  // namespace qtxfs::ui
