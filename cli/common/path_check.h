#pragma once
// Checks of the paths a command is given, made before any work so that an error names the file.
#include <string>

#include "cli/common/command_registry.h"

namespace qtxfs::cli {

// A path that is not UTF-8 would reach the engine as another name (invalid bytes become
// U+FFFD), so it is refused: usage text on stderr, false.
bool IsUsablePath(const Command& command, const std::string& path);

// Opens the file for reading as the engine will (a regular file only); on failure prints
// "qtxfs NAME: ERROR: (%d) %s (open PATH)" and returns false.
bool IsReadableInput(const Command& command, const std::string& path);

}  // namespace qtxfs::cli
