#pragma once
// The control numbers of the Options page (dialog 6200).
namespace qtxfs::ui {

enum class OptionsPageControl : int {
    Page = 6200,
    PageGroup = 503,
    IntroText = 537,
    SmtpHeading = 6201,
    SmtpRule = 1901,
    SmtpServerLabel = 1903,
    SmtpServerField = 6204,
    SmtpPortLabel = 1905,
    SmtpPortField = 6205,  // the edit inside the spin box 6206
    SmtpPortNumber = 6206,
    SmtpSecurityLabel = 1923,
    SmtpSecurityList = 6212,
    SmtpAuthLabel = 1924,
    SmtpAuthList = 6213,
    SmtpLoginLabel = 1925,
    SmtpLoginField = 6214,
    SmtpPasswordLabel = 1926,
    SmtpPasswordField = 6215,
    SmtpPasswordWarning = 1927,  // shown while the password would travel in clear
    SmtpTestButton = 6216,
    SmtpAllowPlainAuthCheck = 6220,  // a login without TLS, for a relay on this host
    CompressionHeading = 6202,
    CompressionRule = 1908,
    FormatLabel = 1910,
    FormatList = 6207,
    RatioLabel = 1912,
    RatioSlider = 6208,
    RatioNote = 1921,
    RatioValue = 1928,  // the slider's value, beside it
    TemporaryDirectoryLabel = 1918,
    TemporaryDirectoryField = 6209,
    BrowseTemporaryDirectoryButton = 6210,
    TemporaryDirectoryNote = 1922,
    LineTerminatorHeading = 6203,
    LineTerminatorRule = 1914,
    LineTerminatorLabel = 1916,
    LineTerminatorList = 6211,
};

}  // namespace qtxfs::ui
