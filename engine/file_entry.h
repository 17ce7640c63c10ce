#pragma once
// One listed file: a planned sub-file of a split or a sub-file of a merge.
#include <cstdint>

#include "platform/bounded_text.h"

namespace qtxfs {

struct FileEntry {
    PathText name;           // name (plan) or full path (merge list)
    DigestTextField digest;  // SHA-1 digest text, empty until computed
    SizeTextField sizeText;  // SizeText of the size
    std::uint64_t size = 0;
    bool selected = false;
};

}  // namespace qtxfs
