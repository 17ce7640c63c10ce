#pragma once
// The performance statistics of the last run: sizes, stopwatch times and rates.
#include "ui/common/dialog_template.h"
#include "ui/dialogs/run_statistics.h"

namespace qtxfs::ui {

class StatisticsDialog : public DraggableDialog {
public:
    explicit StatisticsDialog(const RunStatistics& statistics, QWidget* parent = nullptr);
};

}  // namespace qtxfs::ui
