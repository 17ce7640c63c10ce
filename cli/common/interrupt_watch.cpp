#include "cli/common/interrupt_watch.h"

#include <pthread.h>
#include <signal.h>

namespace qtxfs::cli {

namespace {
sigset_t WatchedSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);  // our own wake-up at shutdown
    return set;
}
}  // namespace

InterruptWatch::InterruptWatch(RunControl& control) : control_(control) {
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    watcher_ = std::thread([this, set] {
        for (;;) {
            int sig = 0;
            if (sigwait(&set, &sig) != 0) continue;
            if (stopping_.load()) return;
            if (sig == SIGINT || sig == SIGTERM) {
                int none = 0;
                signal_.compare_exchange_strong(none, sig);
                control_.Cancel();
            }
        }
    });
}

int InterruptWatch::ExitStatus() const {
    const int sig = signal_.load();
    return 128 + (sig != 0 ? sig : SIGINT);
}

InterruptWatch::~InterruptWatch() {
    stopping_ = true;
    pthread_kill(watcher_.native_handle(), SIGUSR1);
    watcher_.join();
    const sigset_t set = WatchedSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

}  // namespace qtxfs::cli
