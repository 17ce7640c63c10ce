#pragma once
// The performance statistics of the last run: sizes, stopwatch times and rates.
#include "ui/common/draggable_dialog.h"
#include "ui/dialogs/run_statistics.h"

namespace qtxfs::ui {

class StatisticsDialog : public DraggableDialog {
public:
    explicit StatisticsDialog(const RunStatistics& statistics, QWidget* parent = nullptr);
};

}  // namespace qtxfs::ui
