#include "ui/app/outcome_boxes.h"

#include <QStringList>

#include "ui/common/message_box.h"
#include "ui/progress/delivery_text.h"
#include "ui/progress/worker_link.h"

namespace qtxfs::ui {

namespace {

constexpr std::u16string_view kIncomplete = u"DELIVERY INCOMPLETE";

QString FromWide(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string Wide(const QString& text) { return text.toStdU16String(); }

// The one box of a run whose deliveries did not all arrive.
OutcomeChoice ShowIncomplete(WorkerLink& link, const QString& text, const QString& failures, bool canSendAgain) {
    const BoxAnswer answer = link.ShowBox(kIncomplete, Wide(text), BoxIcon::Warning,
                                          canSendAgain ? BoxButtons::SendAgainClose : BoxButtons::Ok, Wide(failures));
    return answer == BoxAnswer::SendAgain ? OutcomeChoice::SendAgain : OutcomeChoice::Done;
}

}  // namespace

DeliverySummary SummariseDeliveries(const std::vector<DeliveryResult>& results) {
    DeliverySummary summary;
    DeliveryTally tally;
    QStringList lines;
    for (const DeliveryResult& result : results) {
        tally.Add(result);
        if (result.state != DeliveryState::Delivered) lines.append(DeliveryFailureLine(result));
    }
    summary.allDelivered = tally.AllDelivered();
    if (!tally.Empty()) summary.tally = QStringLiteral("Delivery: %1.").arg(tally.Text());
    summary.failures = lines.join(QLatin1Char('\n'));
    return summary;
}

OutcomeChoice ShowSplitOutcome(WorkerLink& link, const SplitOutcome& outcome, bool counting, bool canSendAgain) {
    if (outcome.kind == OutcomeKind::Cancelled) return OutcomeChoice::Done;
    const DeliverySummary summary = SummariseDeliveries(outcome.deliveries);
    if (outcome.kind == OutcomeKind::Succeeded) {
        if (counting) return OutcomeChoice::Done;
        if (summary.allDelivered) {
            link.ShowBox(u"INFO", u"File has been splitted successfully.", BoxIcon::Information);
            return OutcomeChoice::Done;
        }
        QString text = QStringLiteral("The file was split. ") + summary.tally;
        text += canSendAgain ? QStringLiteral(
                                   "\n\nThe files that did not arrive are listed below; Send Again What "
                                   "Failed sends them without splitting again.")
                             : QStringLiteral(
                                   "\n\nThe files that did not arrive are listed below. Sending them "
                                   "again without splitting needs the digest file: tick \"Write the "
                                   "digest file beside the sub-files\" for the next split.");
        return ShowIncomplete(link, text, summary.failures, canSendAgain);
    }
    link.ShowBox(u"ERROR", counting ? u"Failed to estimate number of lines of the file." : u"Failed to split the file.",
                 BoxIcon::Error);
    std::u16string message = outcome.errorText;
    if (!summary.allDelivered) message += u"\n\n" + Wide(summary.tally);
    link.ShowBox(u"ERROR MESSAGE", message, BoxIcon::Error, BoxButtons::Ok, Wide(summary.failures));
    return OutcomeChoice::Done;
}

OutcomeChoice ShowSendAgainOutcome(WorkerLink& link, const DeliverSetOutcome& outcome) {
    if (outcome.cancelled) return OutcomeChoice::Done;
    if (!outcome.ran) {
        link.ShowBox(u"ERROR", u"Failed to send the files again.", BoxIcon::Error);
        link.ShowBox(u"ERROR MESSAGE", outcome.errorText, BoxIcon::Error);
        return OutcomeChoice::Done;
    }
    const DeliverySummary summary = SummariseDeliveries(outcome.results);
    if (outcome.results.empty() && outcome.refused.empty()) {
        link.ShowBox(u"INFO", u"Nothing was sent again: every file had been delivered already.", BoxIcon::Information);
        return OutcomeChoice::Done;
    }
    QString text = QStringLiteral("The files were sent again.");
    if (!summary.tally.isEmpty()) text += QLatin1Char(' ') + summary.tally;
    if (summary.allDelivered && outcome.refused.empty()) {
        link.ShowBox(u"INFO", Wide(text), BoxIcon::Information);
        return OutcomeChoice::Done;
    }
    // A changed sub-file is not sent again, however often the user asks.
    QStringList lines;
    for (const RefusedFile& refused : outcome.refused)
        lines.append(QStringLiteral("%1 - not sent: %2").arg(FromWide(refused.name), FromWide(refused.reason)));
    if (outcome.refused.size() == 1)
        text += QStringLiteral("\n\n1 file of the set was not sent: it is missing or no longer matches its digest.");
    else if (outcome.refused.size() > 1)
        text += QStringLiteral(
                    "\n\n%1 files of the set were not sent: they are missing or no longer match their "
                    "digests.")
                    .arg(outcome.refused.size());
    if (!summary.failures.isEmpty()) lines.append(summary.failures);
    return ShowIncomplete(link, text, lines.join(QLatin1Char('\n')), !summary.allDelivered);
}

namespace {

// A verified merge that failed on a digest: the engine discards what it merged, which the user
// must hear, or they look for a file that is no longer there.
std::u16string_view VerificationRemovalText(const MergeOutcome& outcome) {
    if (outcome.errorText.find(u"does not match its digest.") == std::u16string::npos) return {};
    if (outcome.errorText.starts_with(u"The output file ["))
        return u"The merged output was removed because it does not match the digest file. An earlier file of "
               u"that name, if there was one, is left as it was.";
    return u"The merge stopped at that sub-file and the partly merged output was removed. An earlier file of "
           u"that name, if there was one, is left as it was.";
}

}  // namespace

void ShowMergeOutcome(WorkerLink& link, const MergeOutcome& outcome, bool verified) {
    switch (outcome.kind) {
        case OutcomeKind::Cancelled: return;
        case OutcomeKind::Succeeded: {
            std::u16string text = u"Files have been merged successfully.";
            if (verified) text += u"\n\nThe merged file matches the digest file.";
            link.ShowBox(Wide(BoxCaption(BoxIcon::Information)), text, BoxIcon::Information);
            return;
        }
        case OutcomeKind::Failed: {
            std::u16string text = u"Failed to merge files.\n\n" + outcome.errorText;
            if (verified) {
                const std::u16string_view removal = VerificationRemovalText(outcome);
                if (!removal.empty()) text += u"\n\n" + std::u16string(removal);
            }
            link.ShowBox(Wide(BoxCaption(BoxIcon::Error)), text, BoxIcon::Error);
            return;
        }
    }
}

}  // namespace qtxfs::ui
