#include "platform/run_control.h"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace qtxfs {
namespace {

// Waits until the worker is parked at a checkpoint; the bound (a minute) only guards against a hang.
bool WaitParked(const RunControl& control) {
    for (int i = 0; i < 60000 && !control.IsParked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return control.IsParked();
}

TEST(RunControl, PausedWorkerWaitsThenResumes) {
    RunControl control;
    control.Pause();
    bool result = false;
    std::thread worker([&] { result = control.Checkpoint(); });
    ASSERT_TRUE(WaitParked(control));
    control.Resume();
    worker.join();
    EXPECT_TRUE(result);
}

TEST(RunControl, CancelWakesAPausedWorkerAndSticks) {
    RunControl control;
    control.Pause();
    bool result = true;
    std::thread worker([&] { result = control.Checkpoint(); });
    ASSERT_TRUE(WaitParked(control));
    control.Cancel();
    worker.join();
    EXPECT_FALSE(result);
    EXPECT_FALSE(control.Checkpoint());
    control.Reset();
    EXPECT_TRUE(control.Checkpoint());
}

}  // namespace
}  // namespace qtxfs
