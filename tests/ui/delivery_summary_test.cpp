// How a run's deliveries are told at its end: one truthful box, never "split successfully" when
// files did not arrive, and the offer to send again only where it can work.
#include <gtest/gtest.h>

#include "tests/ui/ui_fakes.h"
#include "ui/app/outcome_boxes.h"
#include "ui/progress/delivery_text.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui::test {
namespace {

using enum DeliveryChannel;
using enum DeliveryState;

DeliveryResult Result(std::uint64_t number, DeliveryChannel channel, DeliveryState state, std::u16string reason = u"",
                      std::u16string target = u"") {
    DeliveryResult result;
    result.number = number;
    result.subFile = u"d.00000" + std::u16string(1, static_cast<char16_t>(u'0' + number));
    result.channel = channel;
    result.state = state;
    result.reason = std::move(reason);
    result.target = std::move(target);
    return result;
}

TEST(DeliveryText, OneLinePerFileThatDidNotArrive) {
    struct Case {
        const char* what;
        DeliveryResult result;
        QString line;
    };
    const Case cases[] = {
        {"a reply and where it went", Result(3, Email, Failed, u"552 message too big", u"127.0.0.1:2525"),
         "d.000003 - e-mail: 552 message too big (127.0.0.1:2525)"},
        {"a reason that names the place already",
         Result(1, Ftp, Failed, u"no answer from 127.0.0.1:2121 within 45 s", u"127.0.0.1:2121"),
         "d.000001 - FTP: no answer from 127.0.0.1:2121 within 45 s"},
        {"a reason over several lines", Result(2, Email, Failed, u"Error code = -3\n\nError info = 554 no\n"),
         "d.000002 - e-mail: Error code = -3; Error info = 554 no"},
        {"not sent, with the reason", Result(4, Ftp, Skipped, u"the channel stopped: login refused"),
         "d.000004 - FTP: not sent: the channel stopped: login refused"},
        {"not sent, no reason", Result(5, Archive, Skipped), "d.000005 - archive: not sent"},
        {"failed, no reason", Result(6, Archive, Failed), "d.000006 - archive: failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(DeliveryFailureLine(c.result), c.line);
    }
}

TEST(DeliveryText, TheTallyNamesEachChannelGivenAFile) {
    struct Case {
        const char* what;
        std::vector<std::pair<DeliveryChannel, bool>> results;
        QString text;
        bool allDelivered;
    };
    const Case cases[] = {
        {"nothing", {}, "", true},
        {"one channel, all there", {{Email, true}, {Email, true}}, "e-mail 2 of 2 delivered", true},
        {"the order a file goes through, whatever the order reported",
         {{Ftp, true}, {Email, false}, {Archive, true}, {Email, true}, {Ftp, true}},
         "archive 1 of 1 delivered, e-mail 1 of 2, FTP 2 of 2",
         false},
        {"none arrived", {{Ftp, false}}, "FTP 0 of 1 delivered", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeliveryTally tally;
        for (const auto& [channel, delivered] : c.results) tally.Add(channel, delivered);
        EXPECT_EQ(tally.Text(), c.text);
        EXPECT_EQ(tally.AllDelivered(), c.allDelivered);
    }
}

struct Shown {
    std::vector<BoxRequest> boxes;
    OutcomeChoice choice = OutcomeChoice::Done;
};

// Runs show(link) as the worker of a progress dialog, the way the ports do, answering the
// boxes with answer.
Shown RunBoxes(const std::function<OutcomeChoice(WorkerLink&)>& show, BoxAnswer answer) {
    BoxRecorder recorder;
    recorder.answers = {answer};
    Shown shown;
    ProgressDialog dialog(
        nullptr, QStringLiteral("x"), [&](WorkerLink& link) { shown.choice = show(link); }, nullptr);
    dialog.RunModal();
    shown.boxes = recorder.boxes;
    return shown;
}

SplitOutcome Split(OutcomeKind kind, std::vector<DeliveryResult> deliveries, std::u16string error = u"") {
    SplitOutcome outcome;
    outcome.kind = kind;
    outcome.errorText = std::move(error);
    outcome.deliveries = std::move(deliveries);
    return outcome;
}

TEST(SplitOutcomeBox, OneTruthfulBoxAtTheEnd) {
    const std::vector<DeliveryResult> someFailed = {
        Result(1, Email, Delivered),
        Result(1, Ftp, Delivered),
        Result(2, Email, Failed, u"552 message too big", u"127.0.0.1:2525"),
        Result(2, Ftp, Delivered),
        Result(3, Email, Skipped, u"the channel stopped after 3 files in a row could not reach 127.0.0.1:2525"),
        Result(3, Ftp, Delivered)};
    const QString failureLines =
        "d.000002 - e-mail: 552 message too big (127.0.0.1:2525)\n"
        "d.000003 - e-mail: not sent: the channel stopped after 3 files in a row could not reach 127.0.0.1:2525";
    struct Case {
        const char* what;
        SplitOutcome outcome;
        bool canSendAgain;
        BoxAnswer answer;
        QStringList captions;
        QString firstLine;  // of the last box
        BoxButtons buttons;
        QString details;
        OutcomeChoice choice;
    };
    const Case cases[] = {
        {"no delivery chosen",
         Split(OutcomeKind::Succeeded, {}),
         true,
         BoxAnswer::Ok,
         {"Information"},
         "File has been split successfully.",
         BoxButtons::Ok,
         "",
         OutcomeChoice::Done},
        {"every file arrived",
         Split(OutcomeKind::Succeeded, {Result(1, Email, Delivered), Result(1, Ftp, Delivered)}),
         true,
         BoxAnswer::Ok,
         {"Information"},
         "File has been split successfully.",
         BoxButtons::Ok,
         "",
         OutcomeChoice::Done},
        {"some did not, the user sends again",
         Split(OutcomeKind::Succeeded, someFailed),
         true,
         BoxAnswer::SendAgain,
         {"Warning"},
         "The file was split. Delivery: e-mail 1 of 3 delivered, FTP 3 of 3.",
         BoxButtons::SendAgainClose,
         failureLines,
         OutcomeChoice::SendAgain},
        {"some did not, the user closes",
         Split(OutcomeKind::Succeeded, someFailed),
         true,
         BoxAnswer::Close,
         {"Warning"},
         "The file was split. Delivery: e-mail 1 of 3 delivered, FTP 3 of 3.",
         BoxButtons::SendAgainClose,
         failureLines,
         OutcomeChoice::Done},
        {"some did not, no digest file to send again from",
         Split(OutcomeKind::Succeeded, someFailed),
         false,
         BoxAnswer::Ok,
         {"Warning"},
         "The file was split. Delivery: e-mail 1 of 3 delivered, FTP 3 of 3.",
         BoxButtons::Ok,
         failureLines,
         OutcomeChoice::Done},
        {"the split failed after some deliveries",
         Split(OutcomeKind::Failed, {Result(1, Email, Failed, u"421 busy")}, u"No space left on device"),
         true,
         BoxAnswer::Ok,
         {"Error", "Error"},
         "No space left on device",
         BoxButtons::Ok,
         "d.000001 - e-mail: 421 busy",
         OutcomeChoice::Done},
        {"a cancel",
         Split(OutcomeKind::Cancelled, someFailed),
         true,
         BoxAnswer::Ok,
         {},
         "",
         BoxButtons::Ok,
         "",
         OutcomeChoice::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shown shown = RunBoxes(
            [&c](WorkerLink& link) { return ShowSplitOutcome(link, c.outcome, false, c.canSendAgain); }, c.answer);
        EXPECT_EQ(shown.choice, c.choice);
        QStringList captions;
        for (const BoxRequest& box : shown.boxes) captions.append(box.caption);
        ASSERT_EQ(captions, c.captions);
        if (shown.boxes.empty()) continue;
        const BoxRequest& last = shown.boxes.back();
        EXPECT_EQ(last.text.section(QLatin1Char('\n'), 0, 0), c.firstLine);
        EXPECT_FALSE(last.text.contains(QStringLiteral("successfully")) && !c.details.isEmpty())
            << "never a success alone when files did not arrive";
        EXPECT_EQ(last.buttons, c.buttons);
        EXPECT_EQ(last.details, c.details);
    }
}

TEST(SplitOutcomeBox, WithoutADigestFileTheBoxSaysHowToSendAgainNextTime) {
    const Shown shown = RunBoxes(
        [](WorkerLink& link) {
            return ShowSplitOutcome(link, Split(OutcomeKind::Succeeded, {Result(1, Ftp, Failed, u"550")}), false,
                                    false);
        },
        BoxAnswer::Ok);
    ASSERT_EQ(shown.boxes.size(), 1u);
    EXPECT_TRUE(shown.boxes[0].text.contains(
        QStringLiteral("tick \"Write the digest file beside the sub-files\" for the next split")))
        << shown.boxes[0].text.toStdString();
}

DeliverSetOutcome SentAgain(std::vector<DeliveryResult> results, std::vector<RefusedFile> refused = {}) {
    DeliverSetOutcome outcome;
    outcome.ran = true;
    outcome.results = std::move(results);
    outcome.refused = std::move(refused);
    return outcome;
}

TEST(SendAgainOutcomeBox, TheSameKindOfSummary) {
    DeliverSetOutcome failed;
    failed.errorText = u"Cannot read d.sha1: No such file or directory";
    DeliverSetOutcome cancelled = SentAgain({Result(1, Email, Skipped)});
    cancelled.cancelled = true;
    struct Case {
        const char* what;
        DeliverSetOutcome outcome;
        BoxAnswer answer;
        QStringList captions;
        QString text;  // of the last box
        BoxButtons buttons;
        QString details;
        OutcomeChoice choice;
    };
    const Case cases[] = {
        {"the request failed",
         failed,
         BoxAnswer::Ok,
         {"Error", "Error"},
         "Cannot read d.sha1: No such file or directory",
         BoxButtons::Ok,
         "",
         OutcomeChoice::Done},
        {"nothing left to send",
         SentAgain({}),
         BoxAnswer::Ok,
         {"Information"},
         "Nothing was sent again: every file had been delivered already.",
         BoxButtons::Ok,
         "",
         OutcomeChoice::Done},
        {"everything arrived",
         SentAgain({Result(2, Email, Delivered), Result(3, Email, Delivered)}),
         BoxAnswer::Ok,
         {"Information"},
         "The files were sent again. Delivery: e-mail 2 of 2 delivered.",
         BoxButtons::Ok,
         "",
         OutcomeChoice::Done},
        {"one failed again, the user tries once more",
         SentAgain({Result(2, Email, Delivered), Result(3, Email, Failed, u"451 try later")}),
         BoxAnswer::SendAgain,
         {"Warning"},
         "The files were sent again. Delivery: e-mail 1 of 2 delivered.",
         BoxButtons::SendAgainClose,
         "d.000003 - e-mail: 451 try later",
         OutcomeChoice::SendAgain},
        {"a changed file is not offered again",
         SentAgain({Result(2, Email, Delivered)}, {{u"d.000003", u"does not match its digest"}}),
         BoxAnswer::Ok,
         {"Warning"},
         "The files were sent again. Delivery: e-mail 1 of 1 delivered.\n\n1 file of the set was not sent: it is "
         "missing or no longer matches its digest.",
         BoxButtons::Ok,
         "d.000003 - not sent: does not match its digest",
         OutcomeChoice::Done},
        {"a cancel", cancelled, BoxAnswer::Ok, {}, "", BoxButtons::Ok, "", OutcomeChoice::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Shown shown =
            RunBoxes([&c](WorkerLink& link) { return ShowSendAgainOutcome(link, c.outcome); }, c.answer);
        EXPECT_EQ(shown.choice, c.choice);
        QStringList captions;
        for (const BoxRequest& box : shown.boxes) captions.append(box.caption);
        ASSERT_EQ(captions, c.captions);
        if (shown.boxes.empty()) continue;
        EXPECT_EQ(shown.boxes.back().text, c.text);
        EXPECT_EQ(shown.boxes.back().buttons, c.buttons);
        EXPECT_EQ(shown.boxes.back().details, c.details);
    }
}

}  // namespace
}  // namespace qtxfs::ui::test
