#pragma once
// A progress line on stderr for long runs; by default only when stderr is a terminal. One line
// holds both streams of a split that delivers: the split's bar, what it has done and how fast,
// and the delivery's activity, which comes from the delivery's own thread:
//   [######        ]  43%  Splitting file ...  1.21 GiB of 2.80 GiB  part 3 of 6  250 MiB/s  0:07 left  | Sending
//   d.000003 by FTP ...
// What does not fit the terminal's width is left out, the least telling item first, so the line
// never wraps. When the run is done the line is erased; a command may put a summary in its place.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/progress_rate.h"
#include "engine/progress_target.h"

namespace qtxfs::cli {

class TerminalProgress : public ProgressTarget {
public:
    // Milliseconds of a monotonic clock.
    using Clock = std::function<std::uint64_t()>;

    // On stderr: shown when stderr is a terminal, or always when forced; never when quiet.
    explicit TerminalProgress(bool quiet, bool forced = false);
    // Draws on `out` as on a terminal `columns` wide, whatever `out` is, reading the time from
    // `clock` (the steady clock when empty).
    TerminalProgress(std::FILE* out, int columns, Clock clock = {});
    ~TerminalProgress() override;
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void Start(std::uint32_t n) override;
    void Step() override;
    void Clear() override;
    void Show(std::u16string_view text) override;
    void Detail(const ProgressDetail& detail) override;
    // From the delivery thread; an empty text takes the delivery's part off the line.
    void ShowDelivery(std::u16string_view text) override;
    // Erases the line, if one is drawn.
    void Finish();
    // Erases the line and, when progress is shown at all, writes the summary on a line of its own.
    void Finish(std::string_view summary);
    // Since the progress was made: the length of the run, for its summary.
    std::uint64_t ElapsedMilliseconds() const;

private:
    // The caller holds the mutex.
    void Draw(bool force);
    void Erase();
    std::string Line(std::size_t room) const;
    int Percent() const;
    int Columns() const;
    std::uint64_t Now() const;

    std::mutex mutex_;
    std::FILE* out_;
    bool enabled_;
    int columns_;  // 0: the terminal's width, asked at each drawing
    Clock clock_;
    std::uint64_t startedAt_;
    std::uint32_t range_ = 0;
    std::uint32_t position_ = 0;
    ProgressDetail detail_;
    bool haveDetail_ = false;
    ProgressRate rate_;
    int lastPercent_ = -1;
    std::uint64_t lastDrawnAt_ = 0;
    std::string activity_;
    std::string delivery_;
    // Characters of the line on screen: a shorter line that replaces it is padded over them.
    std::size_t drawnWidth_ = 0;
    bool deliveryDrawn_ = false;  // the line on screen holds the delivery's text
};

// "qtxfs split: 6 sub-files, 2.80 GiB in 11 s (254 MiB/s)": what a finished run did, for the
// place of its progress line. `what` may be empty ("qtxfs merge: 2.80 GiB in ...").
std::string RunSummaryText(std::string_view command, std::string_view what, std::uint64_t bytes,
                           std::uint64_t milliseconds);
// "1 sub-file", "6 sub-files".
std::string CountText(std::uint64_t count, std::string_view noun);
// "0.42 s", "2.5 s", "11 s", "1:02:03".
std::string DurationText(std::uint64_t milliseconds);

}  // namespace qtxfs::cli
