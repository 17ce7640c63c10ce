// The interrupting signal decides the exit status, as a shell reports a death by it.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "cli/common/interrupt_watch.h"

namespace qtxfs::cli {
namespace {

TEST(InterruptWatch, ExitStatusFollowsTheSignal) {
    for (const auto& [sig, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        RunControl control;
        InterruptWatch watch(control);
        EXPECT_EQ(watch.ExitStatus(), 130);  // nothing received yet
        ::kill(::getpid(), sig);
        for (int i = 0; i < 6000 && !control.IsCancelled(); ++i)  // a minute against a hang
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(control.IsCancelled()) << sig;
        EXPECT_TRUE(watch.Interrupted());
        EXPECT_EQ(watch.ExitStatus(), status);
    }
}

}  // namespace
}  // namespace qtxfs::cli
