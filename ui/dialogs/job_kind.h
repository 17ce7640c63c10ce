#pragma once
// Which job the last run was: the statistics report on it. Whoever opens the progress dialog
// sets it; a line count is a split.
namespace qtxfs::ui {

enum class JobKind { Split, Merge };
JobKind CurrentJobKind();
void SetJobKind(JobKind kind);

}  // namespace qtxfs::ui
