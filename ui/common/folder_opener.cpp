#include "ui/common/folder_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace qtxfs::ui {

namespace {
FolderOpenHandler& Handler() {
    static FolderOpenHandler handler;
    return handler;
}
}  // namespace

void OpenFolder(const QString& path) {
    if (Handler()) {
        Handler()(path);
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void SetFolderOpenHandler(FolderOpenHandler handler) { Handler() = std::move(handler); }

}  // namespace qtxfs::ui
