#pragma once
// Output lines shared by the sub-commands.
#include <string>
#include <string_view>

namespace qtxfs::cli {

// "DIGEST  PATH", the line format sha1sum -c reads. A path with a newline or backslash is
// written as sha1sum writes it: the line starts with a backslash and the path has "\\n" for
// newline and "\\\\" for backslash.
void PrintDigestLine(std::u16string_view digestText, std::string_view path);
// Flushes and closes stdout; a failed write or close (a full disk, a closed pipe) is reported on
// stderr as coreutils do. Returns status, or kExitFailure when it was kExitOk and stdout failed.
int FinishStandardOutput(int status);
// Error lines on stderr, made terminal-safe: they carry file names and servers' replies.
void PrintError(std::u16string_view text);
void PrintError(std::string_view text);

}  // namespace qtxfs::cli
