#pragma once
// The control numbers of the FTP dialog (dialog 6600).
namespace qtxfs::ui {

enum class FtpDialogControl : int {
    Dialog = 6600,
    Group = 1814,
    ServerHeading = 6601,
    ServerField = 6606,
    PortHeading = 6602,
    PortField = 6607,  // the edit inside the spin box 6608
    PortNumber = 6608,
    LoginHeading = 6603,
    LoginField = 6609,
    TestConnectionButton = 6612,
    PasswordHeading = 6604,
    PasswordField = 6610,
    PasswordWarning = 6616,  // shown while plain FTP would send the password in clear
    RemotePathHeading = 6605,
    RemotePathField = 6611,
    ProtocolHeading = 6614,
    ProtocolField = 6615,
    Rule = 1815,
    CloseButton = 6613,
};

}  // namespace qtxfs::ui
