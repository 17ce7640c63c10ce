#include "cli/common/terminal_progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "cli/common/terminal_text.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

constexpr std::size_t kActivityWidth = 40;
constexpr std::size_t kDeliveryWidth = 60;
constexpr int kBarWidth = 14;
constexpr std::string_view kBetweenItems = "  ";
constexpr std::string_view kBetweenStreams = "  |  ";
// The rate and the time left change with every window; a line redrawn more often than this
// flickers without telling more.
constexpr std::uint64_t kRedrawMilliseconds = 500;

bool IsFirstByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Characters, not bytes: the texts name files, which may be UTF-8 beyond ASCII.
std::size_t Width(std::string_view text) {
    std::size_t width = 0;
    for (char c : text) width += IsFirstByte(c) ? 1 : 0;
    return width;
}

// The first `width` characters of the text.
std::string_view Head(std::string_view text, std::size_t width) {
    std::size_t at = 0;
    for (std::size_t seen = 0; at < text.size(); ++at)
        if (IsFirstByte(text[at]) && seen++ == width) break;
    return text.substr(0, at);
}

// A text for the line: terminal-safe, on one line, and at most `width` characters, keeping its
// end (where the file name is) behind "...".
std::string LineText(std::u16string_view text, std::size_t width) {
    std::string safe = TerminalSafeText(ToUtf8(text), LineBreaks::Escape);
    for (char& c : safe)
        if (c == '\t') c = ' ';
    const std::size_t have = Width(safe);
    if (have <= width) return safe;
    std::size_t start = 0;
    for (std::size_t skip = have - (width - 3); skip > 0; ++start)
        if (IsFirstByte(safe[start])) --skip;
    while (start < safe.size() && !IsFirstByte(safe[start])) ++start;
    return "..." + safe.substr(start);
}

// One item of the line and how long it stays when the terminal is too narrow for all: the
// lowest rank goes first. The bar never goes; the delivery's text is cut rather than dropped.
struct Item {
    std::string text;
    int rank;
    std::string_view before = kBetweenItems;
};
constexpr int kKept = 100;

std::uint64_t SteadyMilliseconds() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

TerminalProgress::TerminalProgress(bool quiet, bool forced)
    : out_(stderr), enabled_(!quiet && (forced || ::isatty(STDERR_FILENO) == 1)), columns_(0), startedAt_(Now()) {}

TerminalProgress::TerminalProgress(std::FILE* out, int columns, Clock clock)
    : out_(out), enabled_(true), columns_(columns), clock_(std::move(clock)), startedAt_(Now()) {}

TerminalProgress::~TerminalProgress() { Finish(); }

void TerminalProgress::Start(std::uint32_t n) {
    std::lock_guard lock(mutex_);
    range_ = n;
    position_ = 0;
    detail_ = {};
    haveDetail_ = false;
    rate_.Reset();
    lastPercent_ = -1;
    Draw(true);
}

void TerminalProgress::Step() {
    std::lock_guard lock(mutex_);
    if (position_ < range_) ++position_;
    Draw(false);
}

void TerminalProgress::Clear() {
    std::lock_guard lock(mutex_);
    range_ = 0;
    position_ = 0;
    detail_ = {};
    haveDetail_ = false;
    rate_.Reset();
}

void TerminalProgress::Show(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    activity_ = LineText(text, kActivityWidth);
    Draw(true);
}

void TerminalProgress::Detail(const ProgressDetail& detail) {
    std::lock_guard lock(mutex_);
    const bool newPart = !haveDetail_ || detail.part != detail_.part || detail.parts != detail_.parts;
    detail_ = detail;
    haveDetail_ = true;
    const std::uint64_t now = Now();
    rate_.Add(now, detail.bytesDone);
    Draw(newPart || now - lastDrawnAt_ >= kRedrawMilliseconds);
}

void TerminalProgress::ShowDelivery(std::u16string_view text) {
    std::lock_guard lock(mutex_);
    delivery_ = LineText(text, kDeliveryWidth);
    Draw(true);
}

void TerminalProgress::Finish() {
    std::lock_guard lock(mutex_);
    if (enabled_) Erase();
}

void TerminalProgress::Finish(std::string_view summary) {
    std::lock_guard lock(mutex_);
    if (!enabled_) return;
    Erase();
    std::fprintf(out_, "%.*s\n", static_cast<int>(summary.size()), summary.data());
    std::fflush(out_);
}

std::uint64_t TerminalProgress::ElapsedMilliseconds() const { return Now() - startedAt_; }

std::uint64_t TerminalProgress::Now() const { return clock_ ? clock_() : SteadyMilliseconds(); }

int TerminalProgress::Columns() const {
    if (columns_ > 0) return columns_;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return 80;
}

// Bytes tell the share done better than steps (the last step of a run is seldom a whole one);
// without them the steps do. -1: there is no bar.
int TerminalProgress::Percent() const {
    if (haveDetail_ && detail_.bytesTotal > 0)
        return static_cast<int>(std::min<std::uint64_t>(100, detail_.bytesDone * 100 / detail_.bytesTotal));
    if (range_ > 0) return static_cast<int>(100.0 * position_ / range_);
    return -1;
}

std::string TerminalProgress::Line(std::size_t room) const {
    std::vector<Item> items;
    const int percent = Percent();
    if (percent >= 0) {
        const int filled = percent * kBarWidth / 100;
        const std::string number = std::to_string(percent);
        items.push_back({"[" + std::string(static_cast<std::size_t>(filled), '#') +
                             std::string(static_cast<std::size_t>(kBarWidth - filled), ' ') + "] " +
                             std::string(3 - std::min<std::size_t>(3, number.size()), ' ') + number + "%",
                         kKept, ""});
    }
    // A stream has neither steps nor a total: its line is what it has done, without a bar.
    if (percent >= 0 || haveDetail_) {
        if (!activity_.empty()) items.push_back({activity_, 3});
        if (haveDetail_) {
            const ProgressDetail& d = detail_;
            items.push_back(
                {ShortByteText(d.bytesDone) + (d.bytesTotal > 0 ? " of " + ShortByteText(d.bytesTotal) : ""), 2});
            if (d.part > 0)
                items.push_back(
                    {"part " + std::to_string(d.part) + (d.parts > 0 ? " of " + std::to_string(d.parts) : ""), 4});
            if (const auto rate = rate_.BytesPerSecond()) items.push_back({RateText(*rate), 1});
            if (const auto left = rate_.SecondsLeft(d.bytesTotal)) items.push_back({ClockText(*left) + " left", 5});
        }
    }
    if (!delivery_.empty()) items.push_back({delivery_, kKept, items.empty() ? "" : kBetweenStreams});

    const auto width = [&] {
        std::size_t total = 0;
        for (const Item& item : items) total += item.before.size() + Width(item.text);
        return total;
    };
    while (width() > room) {
        auto least =
            std::min_element(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.rank < b.rank; });
        if (least == items.end() || least->rank == kKept) break;
        items.erase(least);
    }
    std::string line;
    for (const Item& item : items) {
        line += line.empty() ? std::string_view() : item.before;
        line += item.text;
    }
    return line;
}

void TerminalProgress::Draw(bool force) {
    // Without a bar or a detail the line is the delivery's alone: drawn while it has a text,
    // erased after.
    const int percent = Percent();
    if (!enabled_ || (percent < 0 && !haveDetail_ && delivery_.empty() && !deliveryDrawn_)) return;
    if (percent >= 0) {
        if (!force && percent == lastPercent_) return;
        lastPercent_ = percent;
    } else if (!force) {
        return;
    }
    // A line as wide as the terminal would wrap, and the next '\r' would not go back over it.
    const std::size_t room = static_cast<std::size_t>(std::max(Columns() - 1, 1));
    std::string line(Head(Line(room), room));
    const std::size_t width = Width(line);
    if (width < drawnWidth_) line.append(drawnWidth_ - width, ' ');
    std::fprintf(out_, "\r%s", line.c_str());
    // Back to the start of a line that is now empty, so what follows is not indented by the padding.
    if (width == 0) std::fputc('\r', out_);
    std::fflush(out_);
    drawnWidth_ = width;
    deliveryDrawn_ = !delivery_.empty();
    lastDrawnAt_ = Now();
}

void TerminalProgress::Erase() {
    if (drawnWidth_ > 0) {
        std::fprintf(out_, "\r%s\r", std::string(drawnWidth_, ' ').c_str());
        std::fflush(out_);
    }
    drawnWidth_ = 0;
    deliveryDrawn_ = false;
}

std::string DurationText(std::uint64_t milliseconds) {
    if (milliseconds >= 59500) return ClockText((milliseconds + 500) / 1000);
    char text[32];
    if (milliseconds < 995)
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(milliseconds) / 1000.0);
    else if (milliseconds < 9950)
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
    else
        std::snprintf(text, sizeof text, "%llu s", static_cast<unsigned long long>((milliseconds + 500) / 1000));
    return text;
}

std::string CountText(std::uint64_t count, std::string_view noun) {
    return std::to_string(count) + " " + std::string(noun) + (count == 1 ? "" : "s");
}

std::string RunSummaryText(std::string_view command, std::string_view what, std::uint64_t bytes,
                           std::uint64_t milliseconds) {
    std::string text = "qtxfs " + std::string(command) + ": ";
    if (!what.empty()) text += std::string(what) + ", ";
    text += ShortByteText(bytes) + " in " + DurationText(milliseconds);
    if (milliseconds > 0)
        text += " (" + RateText(static_cast<double>(bytes) * 1000.0 / static_cast<double>(milliseconds)) + ")";
    return text;
}

}  // namespace qtxfs::cli
