#pragma once
// The control numbers of the progress dialog (dialog 6700).
namespace qtxfs::ui {

enum class ProgressDialogControl : int {
    Dialog = 6700,
    Banner = 6701,
    ProgressHeading = 6702,
    ActivityHeading = 6703,
    ElapsedTimeHeading = 6704,
    ProgressBar = 6705,
    ActivityField = 6706,
    ElapsedTimeField = 6707,
    TerminateButton = 6708,
    ElapsedTimer = 4204,
};

}  // namespace qtxfs::ui
