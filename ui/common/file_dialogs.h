#pragma once
// The file and folder choosers, behind a seam tests answer. An empty result means cancelled.
#include <QString>
#include <functional>

class QWidget;

namespace qtxfs::ui {

enum class FileDialogKind { OpenFile, OpenFiles, SaveFile, Folder };

struct FileDialogRequest {
    FileDialogKind kind = FileDialogKind::OpenFile;
    QString caption;
    QString directory;  // starting directory or file
    QString filter;     // "Text Files (*.txt);;All Files (*)"
};

// One path, or several for OpenFiles; empty when the user cancelled.
QStringList AskForPaths(QWidget* owner, const FileDialogRequest& request);
QString AskForPath(QWidget* owner, const FileDialogRequest& request);

using FileDialogHandler = std::function<QStringList(QWidget* owner, const FileDialogRequest& request)>;
// Replaces the real dialogs (tests); an empty handler restores them.
void SetFileDialogHandler(FileDialogHandler handler);

}  // namespace qtxfs::ui
