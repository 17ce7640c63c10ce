// The dialogs keep their own black-on-white colours under a dark desktop scheme.
#include <gtest/gtest.h>

#include "dialog_test_support.h"
#include "fakes.h"
#include "tests/ui/contrast_check.h"
#include "ui/dialogs/digest_list_dialog.h"
#include "ui/dialogs/mail_dialog.h"
#include "ui/dialogs/statistics_dialog.h"

namespace qtxfs::ui::test {
namespace {

class DarkPaletteDialogsTest : public DarkPaletteTest {
protected:
    void SetUp() override {
        // The application must exist before any widget is made, so this comes first; the override
        // hides the base SetUp, which therefore has to be called by name.
        EnsureApplication();
        DarkPaletteTest::SetUp();
    }
};

TEST_F(DarkPaletteDialogsTest, KeepTheirTextReadable) {
    RunStatistics s{QStringLiteral("/data/in.csv"), 5368709120ull, 5368709120ull, 4210, 5368709120ull, 9377};
    // Each dialog is declared after the data or fake it is given, so it is destroyed before it.
    StatisticsDialog statistics(s);
    statistics.show();
    ExpectReadable(&statistics, "statistics");

    FakeDigests digests;
    // One row, so that the list is not empty when its colours are checked.
    digests.rows = {{QStringLiteral("/data/in.csv"), QStringLiteral("A9993E364706816ABA3E25717850C26C9CD0D89D")}};
    DigestListDialog list(digests);
    list.show();
    ExpectReadable(&list, "digest list");

    FakeMail mail;
    // Filled in before the dialog is constructed from the fake.
    mail.values = {QStringLiteral("ops@example.org"), QStringLiteral("a@example.org"), QStringLiteral("Parts"),
                   QStringLiteral("<p>Sub-file 3 of 12</p>"), true};
    MailDialog dialog(mail);
    dialog.show();
    ExpectReadable(&dialog, "mail dialog");
}

}  // namespace
}  // namespace qtxfs::ui::test
