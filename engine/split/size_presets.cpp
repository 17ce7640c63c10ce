#include "engine/split/size_presets.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace qtxfs {

namespace {

constexpr std::uint64_t kMiB = 1024ULL * 1024;
constexpr std::uint64_t kGiB = 1024ULL * kMiB;

// A CD-R holds 700 MiB of data; DVD and Blu-ray capacities are sold in decimal gigabytes.
constexpr std::array<SizePreset, 4> kPresets{{
    {"fat32", "FAT32 volume (4 GiB - 1 byte)", 4 * kGiB - 1},
    {"cd", "CD (700 MiB)", 700 * kMiB},
    {"dvd", "DVD (4.7 GB)", 4'700'000'000ULL},
    {"bd", "Blu-ray disc (25 GB)", 25'000'000'000ULL},
}};

bool SameWord(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::span<const SizePreset> SizePresets() { return kPresets; }

const SizePreset* FindSizePreset(std::string_view name) {
    for (const SizePreset& preset : kPresets) {
        if (SameWord(preset.name, name)) return &preset;
    }
    return nullptr;
}

}  // namespace qtxfs
