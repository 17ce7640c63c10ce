#pragma once
// The About box: banner, the four version texts and the system uptime, ticking.
#include "ui/common/draggable_dialog.h"

class QLabel;
class QTimer;

namespace qtxfs::ui {

class AboutDialog : public DraggableDialog {
public:
    static constexpr int kTickMilliseconds = 888;

    explicit AboutDialog(QWidget* parent = nullptr);

    // Rewrites the uptime; the timer calls it.
    void ShowUptime();
    QTimer* UptimeTimer() const { return timer_; }

private:
    QLabel* uptime_ = nullptr;
    QTimer* timer_ = nullptr;
};

}  // namespace qtxfs::ui
