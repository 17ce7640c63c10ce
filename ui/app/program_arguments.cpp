#include "ui/app/program_arguments.h"

namespace qtxfs::ui {

ProgramArguments ParseProgramArguments(const QStringList& arguments) {
    // --help and --version win wherever they stand, so they can be answered before the toolkit
    // (which wants a display) has taken its own options out.
    for (qsizetype i = 1; i < arguments.size() && arguments[i] != QLatin1String("--"); ++i) {
        if (arguments[i] == QLatin1String("--help") || arguments[i] == QLatin1String("-h"))
            return {ProgramArguments::Action::Help, {}, {}};
        if (arguments[i] == QLatin1String("--version")) return {ProgramArguments::Action::Version, {}, {}};
    }
    ProgramArguments parsed;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            return {ProgramArguments::Action::Usage, {}, QStringLiteral("unknown option %1").arg(argument)};
        } else if (parsed.file.isEmpty()) {
            parsed.file = argument;
        } else {
            return {ProgramArguments::Action::Usage, {}, QStringLiteral("give one file")};
        }
    }
    return parsed;
}

QString ProgramUsage() {
    return QStringLiteral(
        "usage: qtxfilesplitter [FILE]\n"
        "       qtxfilesplitter --help | --version\n\n"
        "Splits, merges and fingerprints very large files. FILE, when given, is the file to be\n"
        "split on the split page. The Qt toolkit's options (-platform, -style, ...) are taken too.\n");
}

}  // namespace qtxfs::ui
