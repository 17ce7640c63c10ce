/*
 * Names the numbers from which the statistics dialog's controls get their object names.
 */
#pragma once
// The control numbers of the performance statistics dialog (dialog 5400).
namespace qtxfs::ui {

// Labels keep no fixed distance from their fields: 406 goes with 5405 but 415 with 5409, so
// neither can be calculated from the other.
enum class StatisticsDialogControl : int {
    Dialog = 5400,
    Heading = 5401,
    CloseButton = 5402,
    FileLabel = 402,
    FileField = 5403,
    FileSizeLabel = 404,
    FileSizeField = 5404,
    BytesReadLabel = 406,
    BytesReadField = 5405,
    ReadTimeLabel = 408,
    ReadTimeField = 5406,
    ReadRateLabel = 410,
    ReadRateField = 5407,
    BytesWrittenLabel = 412,
    BytesWrittenField = 5408,
    WriteTimeLabel = 415,
    WriteTimeField = 5409,
    WriteRateLabel = 417,
    WriteRateField = 5410,
    ElapsedTimeLabel = 419,
    ElapsedTimeField = 5411,
    ElapsedTimeNote = 421,
};

}  // namespace qtxfs::ui
