#include "cli/qtxfs/merge_sources.h"

#include <string>
#include <string_view>

#include "cli/common/output.h"
#include "cli/common/path_check.h"
#include "cli/qtxfs/command_syntax.h"
#include "cli/qtxfs/merge_failure_text.h"
#include "engine/digest/whole_file_line.h"
#include "engine/merge/sub_file_series.h"
#include "platform/text_conversion.h"

namespace qtxfs::cli {
namespace {

bool EndsWith(const std::string& text, std::string_view end) {
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool ReadExpected(const std::string& path, DigestFileContents& contents) {
    std::u16string error;
    if (ReadDigestFile(path, contents, error)) return true;
    PrintError(MergeErrorLine(error));
    return false;
}

// The series of member: the parts NAME.sha1 beside it lists, checked against it, or else the
// numbered files of its folder.
int ResolveSeries(const Command& command, std::string member, RunControl& control, MergeSources& sources) {
    if (!IsUsablePath(command, member)) return kExitUsage;
    SubFileSeries found;
    std::u16string error;
    switch (FindSubFileSeries(FromUtf8(member), found, error, &control)) {
        case SeriesResult::Found: break;
        case SeriesResult::Cancelled: return kExitInterrupted;
        default: PrintError(MergeErrorLine(error)); return kExitFailure;
    }
    sources.subFiles.clear();
    for (const auto& path : found.members) sources.subFiles.push_back(ToUtf8(path));
    if (!found.digestFilePath.empty()) {
        // A digest file given with --check is the one the user chose to check against.
        const bool checkAgainstIt = !sources.expected;
        PrintError(u"qtxfs merge: using " + found.digestFilePath + u": joining the parts it lists" +
                   (checkAgainstIt ? u" and checking them against it" : u""));
        if (checkAgainstIt) sources.expected = std::move(found.digests);
    }
    return kExitOk;
}

// A digest file from elsewhere chooses what is read and, with --delete, what is deleted: its
// lines stay inside its folder unless the user allows more. The whole file's line is only
// compared with the output, never read, so it may lie anywhere (earlier splits wrote `../NAME`).
bool StaysInside(const std::string& digestFile, const DigestFileContents& contents, std::optional<std::size_t> whole,
                 bool allowOutside, bool& namesOutside) {
    for (std::size_t i = 0; i < contents.lines.size(); ++i) {
        if (i == whole || !NamesOutside(contents.lines[i].name)) continue;
        namesOutside = true;
        if (allowOutside) continue;
        PrintError("qtxfs merge: line " + std::to_string(contents.LineNumber(i)) + " of " + digestFile + " names " +
                   DigestLineNameText(contents.lines[i].name) +
                   ", outside the digest file's folder; --allow-outside allows it");
        return false;
    }
    return true;
}

}  // namespace

int ResolveMergeSources(const Command& command, const ParsedArguments& args, RunControl& control,
                        MergeSources& sources) {
    const std::string check = args.LastValue(OptionId::Check);
    const bool series = args.Has(OptionId::Series);
    std::vector<std::string>& subFiles = sources.subFiles;
    std::optional<DigestFileContents>& expected = sources.expected;
    subFiles = args.operands;
    if (subFiles.empty()) return UsageError(command, "no sub-file given");
    if (series && subFiles.size() != 1) return UsageError(command, "--series takes one member of the series");
    if (!check.empty() && !IsUsablePath(command, check)) return kExitUsage;

    // The digest file names the parts and their order.
    const bool fromDigestFile = !series && check.empty() && subFiles.size() == 1 && EndsWith(subFiles[0], ".sha1");
    if (fromDigestFile || !check.empty()) {
        const std::string& digestFile = fromDigestFile ? subFiles[0] : check;
        if (!IsUsablePath(command, digestFile)) return kExitUsage;
        expected.emplace();
        if (!ReadExpected(digestFile, *expected)) return kExitFailure;
    }
    if (expected) {
        const std::string& digestFile = fromDigestFile ? subFiles[0] : check;
        const std::u16string output = FromUtf8(args.LastValue(OptionId::Output));
        const std::optional<std::size_t> whole = FindWholeFileLine(*expected, FileNameOf(output));
        if (!StaysInside(digestFile, *expected, whole, args.Has(OptionId::AllowOutside), sources.namesOutside))
            return kExitFailure;
        if (fromDigestFile) {
            sources.fromDigestFile = true;
            subFiles.clear();
            for (std::size_t i = 0; i < expected->lines.size(); ++i)
                if (i != whole && !IsPar2FileName(FileNameOf(expected->lines[i].name)))
                    subFiles.push_back(expected->PathOf(i).string());
        }
    }
    if (series) return ResolveSeries(command, subFiles[0], control, sources);
    return kExitOk;
}

}  // namespace qtxfs::cli
