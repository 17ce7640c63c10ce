#pragma once
// What `qtxfilesplitter [FILE]` was asked to do (the toolkit's own options already taken out).
#include <QString>
#include <QStringList>

namespace qtxfs::ui {

struct ProgramArguments {
    enum class Action { Run, Help, Version, Usage };
    Action action = Action::Run;
    QString file;     // the split page's input, when given
    QString problem;  // for Usage
};

// arguments[0] is the program.
ProgramArguments ParseProgramArguments(const QStringList& arguments);
QString ProgramUsage();

}  // namespace qtxfs::ui
