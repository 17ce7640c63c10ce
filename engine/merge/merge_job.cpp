/*
 * Edits the ordered list of sub-files and serves its texts and digest rows to callers. entries_
 * holds the order and listed_ the same paths for the duplicate test, so both must change together.
 * Digest rows come live from the entries and the output fields until RemoveDeletedEntries stores a
 * snapshot in lastRunRows_; changing the list or setting the output path drops that snapshot.
 */
#include "engine/merge/merge_job.h"

#include <algorithm>
#include <unordered_set>

#include "engine/merge/merge_write_back.h"
#include "engine/text_forms.h"

namespace qtxfs {

void MergeJob::AddFile(std::u16string_view path) {
    if (!listed_.emplace(path).second) return;
    lastRunRows_.reset();
    FileEntry entry;
    entry.name = path;
    // Only the size text shown in the list needs it; the run measures every sub-file again.
    const std::int64_t size = RegularFileSize(ToFsPath(path));
    // A zero or negative result is stored as 0, and the path is listed all the same.
    entry.size = size > 0 ? static_cast<std::uint64_t>(size) : 0;
    entry.sizeText = SizeText(static_cast<std::int64_t>(entry.size));
    entries_.push_back(std::move(entry));
}

void MergeJob::RemoveFile(std::u16string_view path) {
    if (listed_.erase(std::u16string(path)) == 0) return;
    lastRunRows_.reset();
    std::erase_if(entries_, [&](const FileEntry& e) { return e.name == path; });
}

void MergeJob::MoveEntry(std::size_t from, std::size_t to) {
    if (from >= entries_.size() || to >= entries_.size() || from == to) return;
    lastRunRows_.reset();
    FileEntry moving = std::move(entries_[from]);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(from));
    // The target index counts after the removal: moving 0 to 2 in A B C D first leaves B C D, then
    // gives B C A D.
    entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(to), std::move(moving));
}

void MergeJob::RemoveDeletedEntries() {
    if (deletedPaths_.empty()) return;
    OwnedDigestList kept;
    const DigestList rows = DigestRows();
    kept.headFile = rows.head.file;
    kept.headDigest = rows.head.digest;
    // Copied before entries_ shrinks, because DigestRows fills its rows from views of the entries'
    // own text.
    for (const DigestRow& row : rows.rows) kept.rows.emplace_back(row.file, row.digest);
    const std::unordered_set<std::u16string> deleted(deletedPaths_.begin(), deletedPaths_.end());
    for (const auto& path : deleted) listed_.erase(path);
    std::erase_if(entries_, [&](const FileEntry& e) { return deleted.contains(e.name.Str()); });
    deletedPaths_.clear();
    lastRunRows_ = std::move(kept);
}

std::optional<std::u16string_view> MergeJob::EntryPath(std::size_t index) const {
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index].name.View();
}

std::optional<std::u16string_view> MergeJob::EntryDigestText(std::size_t index) const {
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index].digest.View();
}

std::optional<std::u16string_view> MergeJob::EntrySizeText(std::size_t index) const {
    if (index >= entries_.size()) return std::nullopt;
    return entries_[index].sizeText.View();
}

void MergeJob::SetOutputPath(std::u16string_view path) {
    outputPath_ = path;
    // The digest and any stored rows belong to the earlier path.
    outputDigest_.Clear();
    lastRunRows_.reset();
}

// Defined here because the header only forward-declares MergeWriteBack, and destroying its
// unique_ptr needs the complete type.
MergeJob::MergeJob() = default;
MergeJob::~MergeJob() = default;

void MergeJob::ReleaseFiles() {
    writeBack_.reset();  // before the file it works on is closed
    inputFile_.Close();
    outputFile_.Close();
    window_.reset();
}

void MergeJob::Reset() {
    ReleaseFiles();
    chunkLength_ = 0;
    viewRemaining_ = 0;
    totalSize_ = 0;
    inputOffset_ = 0;
    outputOffset_ = 0;
    if (progress_ != nullptr) {
        progress_->Clear();
        // The next run reports nowhere unless SetProgressTarget is called again.
        progress_ = nullptr;
    }
}

DigestList MergeJob::DigestRows() const {
    // After deletions the snapshot can hold more rows than entries_ does.
    if (lastRunRows_) return lastRunRows_->View();
    DigestList list;
    list.head = {outputPath_.View(), outputDigest_.View()};
    list.rows.reserve(entries_.size());
    for (const auto& e : entries_) list.rows.push_back({e.name.View(), e.digest.View()});
    return list;
}

bool MergeJob::CopyDigestsToClipboard(ClipboardSink& clipboard) {
    return CopyDigestRowsToClipboard(clipboard, DigestRows(), errorText_);
}

}  // namespace qtxfs
