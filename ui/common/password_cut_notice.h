#pragma once
// Tells the user when a typed password cannot be stored whole.
#include <QString>

class QWidget;

namespace qtxfs::ui {

// Shows a warning box, naming the kept length and never the password, when storing the typed
// password will cut it. True when it did.
bool WarnWhenPasswordIsCut(QWidget* owner, const QString& typed);

}  // namespace qtxfs::ui
