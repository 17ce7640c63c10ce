#pragma once
// The numbered series a sub-file belongs to: NAME.000001, NAME.000002, ... in one directory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/digest/digest_file.h"
#include "platform/run_control.h"

namespace qtxfs {

// The numbers first to last, both included.
struct NumberRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    bool operator==(const NumberRange&) const = default;
};

struct SubFileSeries {
    std::vector<std::u16string> members;  // paths, in merge order
    // Found by listing the folder: numbers from 1 to the highest member that no file has, and
    // files numbered so far above the others that they cannot belong to the series.
    std::vector<NumberRange> missing;
    std::uint64_t missingCount = 0;
    std::vector<std::u16string> strays;
    // NAME.sha1 beside the member, when there is one: it names the members and their digests.
    std::u16string digestFilePath;
    DigestFileContents digests;
};

enum class SeriesResult {
    Found,
    NotASubFile,  // the name has no sub-file number
    Unreadable,   // the folder cannot be listed, or the digest file beside cannot be read
    Refused,      // gaps, stray numbers, sizes no split writes, or a digest file naming no member
    Cancelled,
};

// Whether the file name ends in "." and a sub-file number as a split writes it.
bool HasSubFileNumber(std::u16string_view path);

// Finds the series of member (a path whose name ends in "." and a sub-file number).
// With NAME.sha1 beside member, the members are the parts that file lists (its lines naming
// NAME.<number>), in its order, and the folder is not searched: a leftover of an earlier split
// into the same folder is not joined. Otherwise the members are the regular files
// NAME.<number> of the folder in number order, which must run from 1 without a gap and be all
// of one size but the last, which is not larger. Anything but Found comes with an error text;
// on Refused the series holds what was found. control, when given, is consulted as the folder
// is read, so a cancel ends a search of a huge folder quickly.
SeriesResult FindSubFileSeries(std::u16string_view member, SubFileSeries& series, std::u16string& errorText,
                               RunControl* control = nullptr);

}  // namespace qtxfs
