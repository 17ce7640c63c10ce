#include "ui/common/background_work.h"

#include <QMetaObject>

namespace qtxfs::ui {

BackgroundWork::~BackgroundWork() {
    control_.Cancel();
    if (thread_.joinable()) thread_.join();
}

bool BackgroundWork::Start(std::function<void(RunControl&)> work, std::function<void()> done) {
    if (busy_) return false;
    // The thread of the last work ended once it posted its result.
    if (thread_.joinable()) thread_.join();
    busy_ = true;
    control_.Reset();
    thread_ = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        work(control_);
        // Posted to the receiver: Qt drops it with the receiver, so it never runs after the
        // destructor, which waits for this thread first.
        QMetaObject::invokeMethod(
            receiver_,
            [this, done = std::move(done)] {
                busy_ = false;
                done();
            },
            Qt::QueuedConnection);
    });
    return true;
}

}  // namespace qtxfs::ui
