#pragma once
// The sub-file sizes people split for: the largest file a FAT32 volume holds and the usual
// optical discs. The command line's --fit and the split page offer the same list.
#include <cstdint>
#include <span>
#include <string_view>

namespace qtxfs {

struct SizePreset {
    std::string_view name;   // the word typed after --fit: "fat32"
    std::string_view label;  // what a list shows: "FAT32 volume (4 GiB - 1 byte)"
    std::uint64_t bytes;
};

std::span<const SizePreset> SizePresets();
// The preset of that name (case-insensitive), or null.
const SizePreset* FindSizePreset(std::string_view name);

}  // namespace qtxfs
