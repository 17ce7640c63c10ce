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
    DeliveryActivityHeading = 6709,
    DeliveryActivityField = 6710,
    DeliveredHeading = 6711,
    DeliveredField = 6712,
    FailuresHeading = 6713,
    FailureList = 6714,
    DetailHeading = 6715,
    DetailField = 6716,  // percent, bytes, part, rate and time left
    ElapsedTimer = 4204,
};

}  // namespace qtxfs::ui
