#include "ui/dialogs/statistics_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/common/dialog_look.h"

namespace qtxfs::ui {

StatisticsDialog::StatisticsDialog(const RunStatistics& statistics, QWidget* parent) : DraggableDialog(parent) {
    setObjectName(QStringLiteral("5400"));
    setWindowTitle(QStringLiteral("Performance Statistics"));
    ApplyDialogLook(this);
    ApplyButtonFaceBackground(this);

    DialogTemplate t(this);
    t.SetClientSize(248, 191);
    t.Heading(5401, QStringLiteral("Performance Statistics:"), 3, 3, 103, 12);

    struct Row {
        int labelId;
        const char* label;
        int fieldId;
        int y;
    };
    static constexpr Row kRows[] = {
        {402, "Filename:", 5403, 18},          {404, "File Size:", 5404, 31},
        {406, "Total Bytes Read:", 5405, 53},  {408, "Total Read Time:", 5406, 66},
        {410, "Bytes Read/Sec:", 5407, 79},    {412, "Total Bytes Written:", 5408, 104},
        {415, "Total Write Time:", 5409, 117}, {417, "Bytes Written/Sec:", 5410, 130},
        {419, "Total Elapsed Time:", 5411, 151},
    };
    const auto texts = StatisticsTexts(statistics);
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        t.Label(row.labelId, QString::fromLatin1(row.label), 13, row.y, 67, 12);
        QLineEdit* field = t.ReadOnlyField(row.fieldId, 84, row.y - 1, 151, 12);
        field->setText(texts[i]);
        field->setCursorPosition(0);
    }
    t.Label(421, QStringLiteral("[ Read Time + Write Time ]"), 84, 163, 97, 12);
    QPushButton* close = t.Button(5402, QStringLiteral("&Close"), 191, 169, 40, 14);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    CentreOnScreen(this);
}

}  // namespace qtxfs::ui
