#pragma once
// Every message box of the program goes through ShowBox, so tests can answer boxes without a
// person: they install a handler that records the box and returns the answer.
#include <QString>
#include <functional>

class QWidget;

namespace qtxfs::ui {

enum class BoxIcon { Information, Warning, Error, Question };

// ReplaceCancelDontAsk: Replace and Cancel with a "Don't ask again during this session" tick;
// Replace with the tick ticked answers ReplaceDontAskAgain.
enum class BoxButtons { Ok, YesNo, ReplaceCancel, SendAgainClose, RepairFirstCancel, ReplaceCancelDontAsk };
enum class BoxAnswer { Ok, Yes, No, Replace, Cancel, SendAgain, Close, RepairFirst, ReplaceDontAskAgain };

struct BoxRequest {
    QString caption;
    QString text;
    BoxIcon icon = BoxIcon::Information;
    BoxButtons buttons = BoxButtons::Ok;
    // A list too long for the text (one line per failed delivery, say), shown scrollable below
    // it; empty for none.
    QString details{};
};

// Shows a modal box (owner may be null) and returns the user's answer. The texts are shown as
// plain text, with control characters as escapes (DisplaySafeText); the handler sees them so.
BoxAnswer ShowBox(QWidget* owner, const QString& caption, const QString& text, BoxIcon icon,
                  BoxButtons buttons = BoxButtons::Ok, const QString& details = {});

// The caption every box of that kind carries: "Information", "Warning", "Error", "Question".
QString BoxCaption(BoxIcon icon);
// A box captioned by its kind (BoxCaption).
BoxAnswer ShowBox(QWidget* owner, const QString& text, BoxIcon icon, BoxButtons buttons = BoxButtons::Ok,
                  const QString& details = {});

using BoxHandler = std::function<BoxAnswer(QWidget* owner, const BoxRequest& request)>;
// Replaces the real boxes (tests); an empty handler restores them.
void SetBoxHandler(BoxHandler handler);

}  // namespace qtxfs::ui
