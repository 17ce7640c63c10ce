/*
 * Keeps one flag per OverwriteKind, indexed by the enumerator's value, so a further enumerator
 * needs a larger array. While a kind's flag is set, the box is skipped.
 */
#include "ui/common/overwrite_question.h"

#include <array>

#include "ui/common/message_box.h"

namespace qtxfs::ui {

namespace {

std::array<bool, 2>& StopAsking() {
    static std::array<bool, 2> stop{};
    return stop;
}

}  // namespace

bool ConfirmOverwrite(QWidget* owner, OverwriteKind kind, const QString& text) {
    bool& stop = StopAsking()[static_cast<std::size_t>(kind)];
    if (stop) return true;
    switch (ShowBox(owner, text, BoxIcon::Question, BoxButtons::ReplaceCancelDontAsk)) {
        case BoxAnswer::ReplaceDontAskAgain: stop = true; return true;
        case BoxAnswer::Replace: return true;
        // Every other answer counts as a refusal.
        default: return false;
    }
}

void ResetOverwriteQuestions() { StopAsking() = {}; }

}  // namespace qtxfs::ui
