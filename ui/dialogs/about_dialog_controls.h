#pragma once
// The control numbers of the About box (dialog 5200).
namespace qtxfs::ui {

enum class AboutDialogControl : int {
    Dialog = 5200,
    Banner = 5201,
    CloseButton = 5202,
    ProductNameText = 5203,
    DescriptionText = 5204,
    VersionText = 5205,
    LegalNoticeText = 5206,
    UptimeHeading = 5208,
    UptimeText = 5209,
    UptimeTimer = 4203,
};

}  // namespace qtxfs::ui
