/*
 * Lets a test set what a dialog's data source reports and see afterwards what was stored or
 * copied. The test fills the public fields, hands the fake to the widget, then checks those same
 * fields and the call counters. The two stores keep their values in the object, so a later Load()
 * returns what the last Store() left.
 */
#pragma once
// In-memory stand-ins for the settings, jobs and FTP client behind the dialogs.
#include <QRegularExpression>
#include <QStringList>
#include <optional>
#include <vector>

#include "ui/dialogs/digest_list_dialog.h"
#include "ui/dialogs/ftp_dialog.h"
#include "ui/dialogs/mail_dialog.h"
#include "ui/pages/options_page.h"

namespace qtxfs::ui::test {

// Stores a typed password as "protected:" and the text; a test never reaches a server.
struct FakeOptions : OptionsAccess {
    OptionsValues values;
    SmtpTestOutcome testOutcome;  // what every connection test reports
    int stores = 0;
    OptionsValues Load() const override { return values; }
    QString Store(const OptionsValues& v, const std::optional<QString>& newPassword) override {
        values = v;
        // Without a new password the stored one is whatever v carries; typing "abc" leaves
        // "protected:abc".
        if (newPassword) values.smtpStoredPassword = QStringLiteral("protected:") + *newPassword;
        ++stores;
        return {};
    }
    SmtpTestJob PrepareSmtpTest(const SmtpTestValues&) override {
        // The outcome is copied into the job, so changing testOutcome afterwards does not alter a
        // test already prepared.
        return [outcome = testOutcome](RunControl&) { return outcome; };
    }
};

struct FakeMail : MailAccess {
    MailValues values;
    int stores = 0;
    MailValues Load() const override { return values; }
    void Store(const MailValues& v) override {
        values = v;
        ++stores;
    }
    bool IsValidAddress(const QString& a) const override {
        static const QRegularExpression pattern(QStringLiteral("^[a-z]+@[a-z]+\\.[a-z]+$"));
        return pattern.match(a).hasMatch();
    }
    bool IsValidAddressList(const QString& list) const override {
        for (const QString& piece : list.split(',', Qt::SkipEmptyParts))
            if (!IsValidAddress(piece)) return false;
        return true;
    }
};

struct FakeDigests : DigestListSource {
    std::vector<DigestRow> rows;
    bool copyResult = true;
    QString error;
    int copies = 0;
    std::vector<DigestRow> Rows() const override { return rows; }
    bool CopyToClipboard() override {
        ++copies;
        return copyResult;
    }
    QString ErrorText() const override { return error; }
    QString SuggestedDigestFilePath() const override { return QStringLiteral("/data/list.sha1"); }
    bool SaveDigestFile(const QString&, QString&) const override { return false; }
};

}  // namespace qtxfs::ui::test
