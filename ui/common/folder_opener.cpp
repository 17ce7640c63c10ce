/*
 * Opens a folder through the installed handler or else the desktop, and turns a false answer from
 * either into an error box.
 */
#include "ui/common/folder_opener.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#include "ui/common/message_box.h"

namespace qtxfs::ui {

namespace {
FolderOpenHandler& Handler() {
    static FolderOpenHandler handler;
    return handler;
}
}  // namespace

void OpenFolder(const QString& path, QWidget* owner) {
    const bool opened = Handler() ? Handler()(path) : QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    if (opened) return;
    // The box shows the path with the platform's own separators; the open call gets it as passed.
    ShowBox(owner, QStringLiteral("ERROR"),
            QStringLiteral("Failed to open the output directory:\n%1").arg(QDir::toNativeSeparators(path)),
            BoxIcon::Error);
}

void SetFolderOpenHandler(FolderOpenHandler handler) { Handler() = std::move(handler); }

}  // namespace qtxfs::ui
