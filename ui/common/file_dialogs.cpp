/*
 * Asks the user for paths through Qt's static file dialogs, unless a handler is installed, which
 * then answers each request instead. AskForPath goes through AskForPaths, so the handler serves
 * both.
 */
#include "ui/common/file_dialogs.h"

#include <QFileDialog>

namespace qtxfs::ui {

namespace {
FileDialogHandler& Handler() {
    // Created on first use and empty until set; an empty std::function tests false, which selects
    // the real dialogs.
    static FileDialogHandler handler;
    return handler;
}
}  // namespace

QStringList AskForPaths(QWidget* owner, const FileDialogRequest& request) {
    if (Handler()) return Handler()(owner, request);
    switch (request.kind) {
        case FileDialogKind::OpenFile: {
            const QString path =
                QFileDialog::getOpenFileName(owner, request.caption, request.directory, request.filter);
            // A cancelled dialog gives an empty string. It must become an empty list, not a list
            // holding one empty string, or callers would take it for a choice.
            return path.isEmpty() ? QStringList() : QStringList{path};
        }
        case FileDialogKind::OpenFiles:
            return QFileDialog::getOpenFileNames(owner, request.caption, request.directory, request.filter);
        case FileDialogKind::SaveFile: {
            const QString path =
                QFileDialog::getSaveFileName(owner, request.caption, request.directory, request.filter);
            return path.isEmpty() ? QStringList() : QStringList{path};
        }
        case FileDialogKind::Folder: {
            const QString path = QFileDialog::getExistingDirectory(owner, request.caption, request.directory);
            return path.isEmpty() ? QStringList() : QStringList{path};
        }
    }
    return {};
}

QString AskForPath(QWidget* owner, const FileDialogRequest& request) {
    const QStringList paths = AskForPaths(owner, request);
    return paths.isEmpty() ? QString() : paths.front();
}

void SetFileDialogHandler(FileDialogHandler handler) { Handler() = std::move(handler); }

}  // namespace qtxfs::ui
