#include "ui/app/program_binding.h"

namespace qtxfs::ui {

MainWindowHooks ProgramBinding::Hooks() {
    // The About box, statistics, digest list, e-mail and FTP dialogs and the Options page are
    // wired here once their module is in the build.
    return MainWindowHooks{};
}

void ProgramBinding::ShowSplash() {}

}  // namespace qtxfs::ui
