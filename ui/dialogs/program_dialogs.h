#pragma once
// The dialogs and the Options page over the program's one Settings, SplitJob and MergeJob, as
// one-line calls for the main window and the pages.
#include "ui/dialogs/job_kind.h"

class QWidget;

namespace qtxfs {
class MergeJob;
class Settings;
class SplitJob;
}  // namespace qtxfs

namespace qtxfs::ui {

class ProgramDialogs {
public:
    // The objects live as long as the program; this holds references only.
    ProgramDialogs(Settings& settings, SplitJob& split, MergeJob& merge)
        : settings_(settings), split_(split), merge_(merge) {}

    static void ShowSplash();
    static void ShowAbout(QWidget* owner);
    // The statistics and the digest list of the named job.
    void ShowStatistics(JobKind job, QWidget* owner);
    void ShowDigests(JobKind job, QWidget* owner);
    void ShowEmail(QWidget* owner);
    void ShowFtp(QWidget* owner);

    QWidget* CreateOptionsPage(QWidget* parent);
    static void FillOptionsPage(QWidget* page);
    static void StoreOptionsPage(QWidget* page);

private:
    Settings& settings_;
    SplitJob& split_;
    MergeJob& merge_;
};

}  // namespace qtxfs::ui
