#pragma once
// The fixture of the dialog tests over real split and merge runs: a temporary directory, path
// conversions, the reference digest and the rows the digest list shows.
#include <QPushButton>
#include <QString>
#include <QTreeWidget>
#include <cstdlib>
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

    // The exit status of `sha1sum -c` run from the digest file's directory.
    static int Sha1sumCheck(const std::filesystem::path& digestFile) {
        const std::string command = "cd '" + digestFile.parent_path().string() + "' && sha1sum --quiet -c '" +
                                    digestFile.filename().string() + "'";
        return std::system(command.c_str());
    }
    // Presses Save... with the file dialog answering path (empty: cancelled).
    static std::vector<BoxRequest> Save(DigestListDialog& dialog, const QString& path) {
        SetFileDialogHandler(
            [path](QWidget*, const FileDialogRequest&) { return path.isEmpty() ? QStringList() : QStringList{path}; });
        BoxRecorder recorder;
        Control<QPushButton>(&dialog, DigestListDialogControl::SaveButton)->click();
        SetFileDialogHandler({});
        return recorder.boxes;
    }

    qtxfs::test::TempDir dir;
};

}  // namespace qtxfs::ui::test
