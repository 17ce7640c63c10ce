#pragma once
// The two jobs a dialog can report on. The caller names the job: the page that asks for the
// digest list, or the main window for the run it started last (a line count is a split).
namespace qtxfs::ui {

enum class JobKind { Split, Merge };

}  // namespace qtxfs::ui
