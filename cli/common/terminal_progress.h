#pragma once
// A progress bar on stderr for long runs; silent when stderr is not a terminal or when quiet.
#include <cstdint>
#include <string>

#include "engine/progress_target.h"

namespace qtxfs::cli {

class TerminalProgress : public ProgressTarget {
public:
    explicit TerminalProgress(bool quiet);
    ~TerminalProgress() override;

    void Start(std::uint32_t n) override;
    void Step() override;
    void Clear() override;
    void Show(std::u16string_view text) override;
    // Ends the bar's line, if one was drawn.
    void Finish();

private:
    void Draw(bool force);

    bool enabled_;
    std::uint32_t range_ = 0;
    std::uint32_t position_ = 0;
    int lastPercent_ = -1;
    std::string activity_;
    bool drawn_ = false;
};

}  // namespace qtxfs::cli
