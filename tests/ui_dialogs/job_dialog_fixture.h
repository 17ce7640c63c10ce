#pragma once
// The fixture of the dialog tests over real split and merge runs: a temporary directory, path
// conversions, the reference digest and the rows the digest list shows.
#include <QString>
#include <QTreeWidget>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "dialog_test_support.h"
#include "tests/support/openssl_sha1.h"
#include "tests/support/test_support.h"
#include "ui/dialogs/digest_list_dialog_controls.h"
#include "ui/dialogs/job_dialogs.h"

namespace qtxfs::ui::test {

class JobDialogTest : public DialogTest {
protected:
    static QString Q(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }
    static std::u16string U(const std::filesystem::path& path) { return Q(path).toStdU16String(); }
    static QString Digest(const std::string& bytes) {
        qtxfs::test::ReferenceSha1 sha1;
        sha1.Update(bytes.data(), bytes.size());
        return QString::fromStdU16String(sha1.Text());
    }
    static std::vector<std::pair<QString, QString>> ListedRows(DigestListDialog& dialog) {
        std::vector<std::pair<QString, QString>> rows;
        auto* list = Control<QTreeWidget>(&dialog, DigestListDialogControl::List);
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            rows.emplace_back(list->topLevelItem(i)->text(0), list->topLevelItem(i)->text(1));
        return rows;
    }

    qtxfs::test::TempDir dir;
};

}  // namespace qtxfs::ui::test
