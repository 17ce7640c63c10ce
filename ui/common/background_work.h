#pragma once
// Work that would hold up the window (reading a huge folder, say) run on a thread of its own,
// its result handed back on the window's thread. One piece of work at a time; destroying the
// owner cancels the work through its RunControl and waits for it, and a result that comes
// after that is dropped.
#include <QObject>
#include <functional>
#include <thread>

#include "platform/run_control.h"

namespace qtxfs::ui {

class BackgroundWork {
public:
    // done calls are delivered through receiver's event loop.
    explicit BackgroundWork(QObject* receiver) : receiver_(receiver) {}
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    // Runs work(control) on the thread, then done() on the receiver's thread. False, running
    // nothing, while earlier work has not delivered its result yet; done may start the next.
    bool Start(std::function<void(RunControl&)> work, std::function<void()> done);
    // From Start until done is called.
    bool Busy() const { return busy_; }

private:
    QObject* receiver_;
    RunControl control_;
    std::thread thread_;
    bool busy_ = false;
};

}  // namespace qtxfs::ui
