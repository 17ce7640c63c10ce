// Which digest file line each sub-file of a checked merge must match, and whether the output
// is checked too.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/merge/merge_job.h"
#include "engine/merge/merge_run_state.h"

namespace qtxfs {

bool SamePathText(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ea, eb;
    const auto ca = std::filesystem::weakly_canonical(a, ea);
    const auto cb = std::filesystem::weakly_canonical(b, eb);
    return !ea && !eb && ca == cb;
}

// A digest file line for every entry, found by file identity; the output is checked only when
// the entries are exactly the parts the file lists after its first line.
bool MergeJob::ResolveExpectedDigests(RunState& state) {
    if (!expected_) return true;
    const DigestFileContents& file = *expected_;
    std::vector<bool> used(file.lines.size(), false);
    for (const auto& entry : entries_) {
        const auto path = ToFsPath(entry.name);
        std::size_t line = 0;
        while (line < file.lines.size() && !SameFile(path, file.PathOf(line)) && !SamePathText(path, file.PathOf(line)))
            ++line;
        if (line == file.lines.size())
            return Fail(Bracketed(u"The sub-file [", entry.name.View(), u"] is not listed in the digest file."));
        used[line] = true;
        state.expectedParts.push_back(file.lines[line].digest);
    }
    const bool exactlyTheParts = !used[0] && entries_.size() == file.lines.size() - 1 &&
                                 std::all_of(used.begin() + 1, used.end(), [](bool u) { return u; });
    if (exactlyTheParts) state.expectedOutput = file.lines[0].digest;
    return true;
}

}  // namespace qtxfs
