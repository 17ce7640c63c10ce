#pragma once
// The control numbers of the hash list dialog (dialog 5300).
namespace qtxfs::ui {

enum class DigestListDialogControl : int {
    Dialog = 5300,
    Heading = 5301,
    List = 5302,
    FileLabel = 305,
    FileField = 5303,
    DigestLabel = 307,
    DigestField = 5304,
    SaveButton = 5307,
    CopyButton = 5305,
    CloseButton = 5306,
};

}  // namespace qtxfs::ui
