#pragma once
// The control numbers of the Split page (dialog 6000).
namespace qtxfs::ui {

enum class SplitPageControl : int {
    Page = 6000,
    PageGroup = 503,
    IntroText = 502,
    SelectionHint = 503,
    InputLabel = 504,
    InputField = 6003,
    BrowseInputButton = 6004,
    OutputDirectoryLabel = 507,
    OutputDirectoryField = 6005,
    BrowseOutputButton = 6006,
    FileSizeLabel = 510,
    FileSizeField = 6007,
    LineCountLabel = 512,
    LineCountField = 6008,
    CheckButton = 6009,
    SubFileSizeLabel = 515,
    SizeNumber = 6010,  // a spin box: the edit 6010 and its up-down control 6011 in one
    KilobytesRadio = 6012,
    MegabytesRadio = 6013,
    LinesRadio = 6014,
    PerFileLabel = 521,
    FitMailCheck = 6030,
    MailLimitNumber = 6031,  // KB of the largest e-mail
    FitMailResultLabel = 522,
    SubFileListHeading = 6001,
    SubFileList = 6015,
    SelectAllButton = 6016,
    SelectNoneButton = 5017,  // not 6017: the number the page has always had
    ShowSubFilesButton = 6018,
    OptionsHeading = 6002,
    OpenOutputCheck = 6019,
    CompressCheck = 6020,
    DigestInputCheck = 6021,
    DigestSubFilesCheck = 6022,
    EmailCheck = 6023,
    FtpCheck = 6024,
    WriteDigestFileCheck = 6029,
    ShowDigestListButton = 6025,
    EmailSettingsButton = 6026,
    FtpSettingsButton = 6027,
    SplitButton = 6028,
    RecoveryLabel = 523,
    RecoveryPercentNumber = 6032,
    SizePresetChoice = 6033,  // fills size and unit for a FAT32 volume or a disc
};

}  // namespace qtxfs::ui
