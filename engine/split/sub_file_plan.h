#pragma once
// The planned sub-files of a split and the user's selection. Entry e stands for sub-file e + 1;
// an empty plan means every sub-file is written.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/file_entry.h"

namespace qtxfs {

class SubFilePlan {
public:
    static constexpr std::uint32_t kMaxEntries = 100000;

    // Replaces the entries by count selected ones named "<base>.<number>"; false (and entries
    // 1..kMaxEntries) when count passes the limit.
    bool Build(std::u16string_view baseName, std::uint64_t count);
    void Clear() { entries_.clear(); }

    std::uint32_t Count() const { return static_cast<std::uint32_t>(entries_.size()); }
    bool Empty() const { return entries_.empty(); }
    void SetSelected(std::uint32_t index, bool selected);
    bool IsSelected(std::uint32_t index) const;
    // nullptr past the end.
    const PathText* Name(std::uint32_t index) const;
    const DigestTextField* DigestText(std::uint32_t index) const;
    void SetDigestText(std::uint32_t index, std::u16string_view text);
    const std::vector<FileEntry>& Entries() const { return entries_; }

    // Whether sub-file number (from 1) is written: always without a plan, else only when it
    // has a selected entry.
    bool IsWritten(std::uint64_t number) const;

private:
    std::vector<FileEntry> entries_;
};

// The number with at least six digits: 3 -> "000003".
std::u16string SubFileNumberText(std::uint64_t number);
// "<base>.<number>" with at least six digits.
std::u16string SubFileName(std::u16string_view baseName, std::uint64_t number);
// The name a sub-file is written under until it is complete: "<base>.<number>.part", which no
// pattern for the numbered names takes for a sub-file. A name too long for the suffix keeps the
// start of base and gets a hash of the whole, still ending in ".part".
std::u16string UnfinishedSubFileName(std::u16string_view baseName, std::uint64_t number);
// The file-name part of a path.
std::u16string_view BaseName(std::u16string_view path);
// name in directory, with one slash between them; an empty directory leaves name as it is.
std::u16string InDirectory(std::u16string_view directory, std::u16string_view name);

}  // namespace qtxfs
