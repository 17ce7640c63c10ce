#pragma once
// `qtxfs COMMAND --help`: the usage line, the summary and the option table of one command.
#include <cstdio>

#include "cli/common/option_table.h"

namespace qtxfs::cli {

void PrintCommandHelp(const CommandSyntax& command, std::FILE* out);

}  // namespace qtxfs::cli
