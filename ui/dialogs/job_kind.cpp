#include "ui/dialogs/job_kind.h"

#include <atomic>

namespace qtxfs::ui {

namespace {
// Set by the user-interface thread or a worker before its run; read after the run has ended.
std::atomic<JobKind> g_jobKind{JobKind::Split};
}  // namespace

JobKind CurrentJobKind() { return g_jobKind.load(); }
void SetJobKind(JobKind kind) { g_jobKind.store(kind); }

}  // namespace qtxfs::ui
