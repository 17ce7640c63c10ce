#pragma once
// The lines qtxfs merge prints when it fails: "qtxfs merge: " and what went wrong, with the
// system's reason where a system call failed. The engine's own texts are worded for the
// desktop program's message boxes; here they become one line of a command's diagnostics.
#include <string>
#include <string_view>

#include "engine/run_outcome.h"

namespace qtxfs::cli {

// "qtxfs merge: " before a text of the engine, its first word in lower case.
std::u16string MergeErrorLine(std::u16string_view engineText);

// The line for a failed run writing output: a failed system call as "cannot VERB [sub-file |
// output file] PATH: REASON", anything else as the engine's text.
std::u16string MergeFailureLine(const RunOutcome& outcome, std::u16string_view output);

}  // namespace qtxfs::cli
