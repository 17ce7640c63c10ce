#pragma once
// Numbered files an earlier split left in the output folder. A split that writes fewer
// sub-files than an earlier one into the same folder would otherwise leave the earlier run's
// higher numbers beside its own, and a merge of the folder's series would join them in.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system_error.h"

namespace qtxfs {

struct NumberedFile {
    std::u16string name;
    std::uint64_t number = 0;  // UINT64_MAX when the digits do not fit
    bool canonical = false;    // written as the split writes that number (six digits at least)
    std::uint64_t bytes = 0;   // its size when it is a regular file
};

// The files of directory named "<baseName>.<six or more digits>", ordered by name. False with
// the failure when the folder cannot be read.
bool ListNumberedFiles(std::u16string_view directory, std::u16string_view baseName, std::vector<NumberedFile>& files,
                       SystemError& error);

// The names among files that a split cutting count sub-files does not replace: numbers past
// count, and numbers in another form (more leading zeros), which a merge would still take in.
// Numbers up to count that the split leaves out (a split of chosen sub-files) are the same
// series and are not stale.
std::vector<std::u16string> StaleNames(const std::vector<NumberedFile>& files, std::uint64_t count);

// "A, B, C and 4 more": the first few names and how many others.
std::u16string NamesInBrief(const std::vector<std::u16string>& names, std::size_t shown = 3);

}  // namespace qtxfs
