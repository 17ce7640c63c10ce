#include "ui/app/outcome_boxes.h"

#include "ui/common/display_text.h"
#include "ui/progress/worker_link.h"

namespace qtxfs::ui {

QString DeliveryFailuresText(const std::vector<DeliveryResult>& failures) {
    QString text = QStringLiteral("Some sub-files could not be delivered:");
    for (const DeliveryResult& failure : failures) {
        // A blank line between failures: a reason may run over several lines of its own.
        text += QStringLiteral("\n\n%1 (%2): %3")
                    .arg(DisplaySafeText(QString::fromStdU16String(failure.subFile), LineBreaks::Escape),
                         QString::fromStdU16String(std::u16string(DeliveryChannelName(failure.channel))),
                         QString::fromStdU16String(failure.reason));
    }
    return text;
}

void ShowSplitOutcome(WorkerLink& link, const SplitOutcome& outcome, bool counting) {
    if (outcome.kind == OutcomeKind::Cancelled) return;
    if (const auto failures = outcome.DeliveryFailures(); !failures.empty())
        link.ShowBox(u"ERROR", DeliveryFailuresText(failures).toStdU16String(), BoxIcon::Error);
    if (outcome.kind == OutcomeKind::Succeeded) {
        if (!counting) link.ShowBox(u"INFO", u"File has been splitted successfully.", BoxIcon::Information);
        return;
    }
    link.ShowBox(u"ERROR", counting ? u"Failed to estimate number of lines of the file." : u"Failed to split the file.",
                 BoxIcon::Error);
    link.ShowBox(u"ERROR MESSAGE", outcome.errorText, BoxIcon::Error);
}

void ShowMergeOutcome(WorkerLink& link, const MergeOutcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Cancelled: return;
        case OutcomeKind::Succeeded:
            link.ShowBox(u"INFO", u"Files have been merged successfully.", BoxIcon::Information);
            return;
        case OutcomeKind::Failed:
            link.ShowBox(u"ERROR", u"Failed to merge files.", BoxIcon::Error);
            link.ShowBox(u"ERROR MESSAGE", outcome.errorText, BoxIcon::Error);
            return;
    }
}

}  // namespace qtxfs::ui
