#include "cli/common/terminal_progress.h"

#include <unistd.h>

#include <cstdio>

#include "cli/common/terminal_text.h"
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
    // The activity names files; it shares one line with the bar.
    activity_ = TerminalSafeText(ToUtf8(text), LineBreaks::Escape);
    if (activity_.size() > 40) {
        std::size_t start = activity_.size() - 37;
        while (start < activity_.size() && (static_cast<unsigned char>(activity_[start]) & 0xC0) == 0x80) ++start;
        activity_ = "..." + activity_.substr(start);  // from a character's first byte
    }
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
