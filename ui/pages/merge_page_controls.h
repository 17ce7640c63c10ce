/*
 * Gives the page's widgets fixed integer identities under scoped names, so code need not repeat
 * bare numbers.
 */
#pragma once
// The control numbers of the Merge page (dialog 6100).
namespace qtxfs::ui {

// Values are explicit because they follow neither declaration order nor a single range.
enum class MergePageControl : int {
    Page = 6100,
    PageGroup = 503,
    IntroText = 537,
    OutputLabel = 538,
    OutputField = 6103,
    BrowseOutputButton = 6104,
    SubFileListHeading = 6101,
    SubFileList = 6105,
    AddFilesButton = 6106,
    RemoveFilesButton = 6107,
    MoveUpButton = 6117,
    MoveDownButton = 6118,
    TotalFilesLabel = 123,
    TotalFilesText = 6110,
    OptionsHeading = 6102,
    OpenOutputCheck = 6111,
    DeleteSubFilesCheck = 6112,
    DigestOutputCheck = 6113,
    DigestSubFilesCheck = 6114,
    VerifyCheck = 6119,
    DigestFileField = 6120,
    BrowseDigestFileButton = 6121,
    ShowDigestListButton = 6115,
    // An enumerator added below without a value would become 6117, already MoveUpButton's; C++
    // accepts such duplicates silently.
    MergeButton = 6116,
};

}  // namespace qtxfs::ui
