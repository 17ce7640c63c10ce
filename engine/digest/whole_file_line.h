#pragma once
// Which line of a digest file is the whole file rather than one of its parts. A split writes the
// whole file's line with its parts (`blob.bin` beside `blob.bin.000001`, ...; earlier versions
// wrote `../blob.bin` or another path to it), but a digest file may also list parts alone, so
// the line is known by its last name component and never by its place.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/digest/digest_file.h"

namespace qtxfs {

// The last component of a path as a digest file or the command line writes it.
std::u16string_view FileNameOf(std::u16string_view path);

// "blob.bin" for "blob.bin.000001": the name before a dot and six or more digits; empty when the
// name is not numbered that way.
std::u16string_view NumberedStem(std::u16string_view fileName);

// The stem all the given file names are numbered under, when every one is numbered with the same
// stem (and there is at least one).
std::optional<std::u16string> SharedNumberedStem(const std::vector<std::u16string_view>& fileNames);

// Whether a file name is the whole file's: the merge output's name (when there is one), or the
// stem the parts' numbered names share.
bool IsWholeFileName(std::u16string_view fileName, std::u16string_view outputFileName,
                     const std::optional<std::u16string>& partsStem);

// Whether a file name is a PAR 2.0 recovery file (NAME.par2, NAME.volXX+YY.par2). A split lists
// them after its parts; they are neither parts nor the whole file.
bool IsPar2FileName(std::u16string_view fileName);

// The whole-file line of contents when its parts are all the other lines but the recovery files':
// the line whose name is the output's or the stem every part is numbered under. outputFileName
// may be empty.
std::optional<std::size_t> FindWholeFileLine(const DigestFileContents& contents, std::u16string_view outputFileName);

}  // namespace qtxfs
