#pragma once
// The control numbers of the Send Email dialog (dialog 6500).
namespace qtxfs::ui {

enum class MailDialogControl : int {
    Dialog = 6500,
    Group = 1712,
    SenderHeading = 6501,
    SenderField = 6505,
    RecipientsHeading = 6502,
    RecipientsField = 6506,
    SubjectHeading = 6503,
    SubjectField = 6507,
    ContentsHeading = 6504,
    ContentsRule = 1708,
    HtmlCheck = 6509,
    BottomRule = 1711,
    CloseButton = 6510,
};

}  // namespace qtxfs::ui
