#pragma once
// Opens a folder in the desktop's file browser, behind a seam tests answer. When no file
// browser answers, a box owned by the given window says so with the folder's path.
#include <QString>
#include <functional>

class QWidget;

namespace qtxfs::ui {

void OpenFolder(const QString& path, QWidget* owner = nullptr);

// Answers whether the folder was opened.
using FolderOpenHandler = std::function<bool(const QString& path)>;
// Replaces the desktop call (tests); an empty handler restores it.
void SetFolderOpenHandler(FolderOpenHandler handler);

}  // namespace qtxfs::ui
