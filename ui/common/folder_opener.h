#pragma once
// Opens a folder in the desktop's file browser, behind a seam tests answer.
#include <QString>
#include <functional>

namespace qtxfs::ui {

void OpenFolder(const QString& path);

using FolderOpenHandler = std::function<void(const QString& path)>;
// Replaces the desktop call (tests); an empty handler restores it.
void SetFolderOpenHandler(FolderOpenHandler handler);

}  // namespace qtxfs::ui
