#pragma once
// The numbered series a sub-file belongs to: NAME.000001, NAME.000002, ... in one directory.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qtxfs {

struct SubFileSeries {
    std::vector<std::u16string> members;  // paths, in number order
    std::vector<std::uint64_t> missing;   // numbers from 1 to the highest that no file has
};

// Finds every member of the series of member (a path whose name ends in "." and a sub-file
// number). False with an error text when the name has no sub-file number, the directory cannot
// be read, or numbers are missing (the text lists them; the series then still holds what was
// found).
bool FindSubFileSeries(std::u16string_view member, SubFileSeries& series, std::u16string& errorText);

}  // namespace qtxfs
