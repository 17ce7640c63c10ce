#pragma once
// Asks before a job overwrites files the user already has (sub-files of an earlier split, an
// existing merge output). A "don't ask again" answer holds for that kind of file until the
// program ends.
#include <QString>

class QWidget;

namespace qtxfs::ui {

enum class OverwriteKind { SubFiles, MergeOutput };

// True when the job may overwrite: the user chose Replace now or earlier in the session.
// `text` names what would be overwritten.
bool ConfirmOverwrite(QWidget* owner, OverwriteKind kind, const QString& text);
// Forgets the session's answers (tests).
void ResetOverwriteQuestions();

}  // namespace qtxfs::ui
