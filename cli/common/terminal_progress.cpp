#include "cli/common/terminal_progress.h"

#include <unistd.h>

#include <cstdio>

#include "platform/text_conversion.h"

namespace qtxfs::cli {

TerminalProgress::TerminalProgress(bool quiet) : enabled_(!quiet && ::isatty(STDERR_FILENO) == 1) {}

TerminalProgress::~TerminalProgress() { Finish(); }

void TerminalProgress::Start(std::uint32_t n) {
    range_ = n;
    position_ = 0;
    lastPercent_ = -1;
    Draw(true);
}

void TerminalProgress::Step() {
    if (position_ < range_) ++position_;
    Draw(false);
}

void TerminalProgress::Clear() {
    range_ = 0;
    position_ = 0;
}

void TerminalProgress::Show(std::u16string_view text) {
    activity_ = ToUtf8(text);
    if (activity_.size() > 40) activity_ = "..." + activity_.substr(activity_.size() - 37);
    Draw(true);
}

void TerminalProgress::Finish() {
    if (enabled_ && drawn_) {
        std::fputc('\n', stderr);
        drawn_ = false;
    }
}

void TerminalProgress::Draw(bool force) {
    if (!enabled_ || range_ == 0) return;
    const int percent = static_cast<int>(100.0 * position_ / range_);
    if (!force && percent == lastPercent_) return;
    lastPercent_ = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    std::fprintf(stderr, "\r[%.*s%.*s] %3d%% %-40s", filled, "##############################", kWidth - filled,
                 "                              ", percent, activity_.c_str());
    std::fflush(stderr);
    drawn_ = true;
}

}  // namespace qtxfs::cli
