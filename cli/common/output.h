#pragma once
// Output lines shared by the sub-commands.
#include <string>
#include <string_view>
#include <vector>

namespace qtxfs::cli {

// "DIGEST  PATH", the line format sha1sum -c reads. A path with a newline or backslash is
// written as sha1sum writes it: the line starts with a backslash and the path has "\\n" for
// newline and "\\\\" for backslash.
void PrintDigestLine(std::u16string_view digestText, std::string_view path);
// Flushes and closes stdout; a failed write or close (a full disk, a closed pipe) is reported on
// stderr as coreutils do. Returns status, or kExitFailure when it was kExitOk and stdout failed.
int FinishStandardOutput(int status);
// The command whose messages follow: every line PrintError writes starts "qtxfs NAME: " from
// then on, so a script can tell them apart and a reader knows which command spoke.
void SetMessageCommand(std::string_view name);
// The line as PrintError writes it: behind the command's prefix (a line that has it keeps it,
// the bare "qtxfs: " becomes it), a capital that starts a sentence lowered to read on after it.
std::string MessageLine(std::string_view line);
// Every line PrintError writes is also added to `into` until this is called with nullptr: the
// messages of a run go into its --json outcome too.
void KeepMessages(std::vector<std::string>* into);
// Error lines on stderr, made terminal-safe: they carry file names and servers' replies. Each
// line of a text of several lines gets the prefix.
void PrintError(std::u16string_view text);
void PrintError(std::string_view text);

}  // namespace qtxfs::cli
