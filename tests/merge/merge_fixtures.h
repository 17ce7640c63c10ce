#pragma once
// Small pieces the merge tests share: sub-file contents, a progress recorder, path texts.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/progress_target.h"
#include "platform/text_conversion.h"
#include "tests/support/openssl_sha1.h"

namespace qtxfs::test {

inline constexpr std::uint64_t kW = 512 * 1024;

// Bytes that differ per seed and position; seed 0 gives zeros.
inline std::string Pattern(std::size_t size, unsigned seed) {
    std::string bytes(size, '\0');
    if (seed == 0) return bytes;
    std::uint32_t x = seed * 2654435761u;
    for (auto& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(x);
    }
    return bytes;
}

inline std::u16string U(const std::filesystem::path& path) { return FromUtf8(path.string()); }

inline std::u16string Sha1Text(const std::string& bytes) {
    ReferenceSha1 ref;
    ref.Update(bytes.data(), bytes.size());
    return ref.Text();
}

// Records what a run reports; hooks let a test act at a given moment of the run.
struct RecordingProgress : ProgressTarget {
    std::vector<std::uint32_t> starts;
    int steps = 0;
    int clears = 0;
    std::vector<std::u16string> shown;
    std::vector<ProgressDetail> details;
    std::function<void()> onStart;
    std::function<void(int)> onStep;

    void Start(std::uint32_t n) override {
        starts.push_back(n);
        if (onStart) onStart();
    }
    void Step() override {
        ++steps;
        if (onStep) onStep(steps);
    }
    void Clear() override { ++clears; }
    void Show(std::u16string_view text) override { shown.emplace_back(text); }
    void Detail(const ProgressDetail& detail) override { details.push_back(detail); }
};

}  // namespace qtxfs::test
