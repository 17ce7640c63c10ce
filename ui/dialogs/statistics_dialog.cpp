#include "ui/dialogs/statistics_dialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "ui/common/dialog_look.h"
#include "ui/dialogs/statistics_dialog_controls.h"

namespace qtxfs::ui {

StatisticsDialog::StatisticsDialog(const RunStatistics& statistics, QWidget* parent) : DraggableDialog(parent) {
    setObjectName(ControlId(StatisticsDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("Performance Statistics"));
    ApplyDialogLook(this);
    ApplyButtonFaceBackground(this);

    using enum StatisticsDialogControl;
    DialogTemplate t(this);
    t.SetClientSize(248, 191);
    t.Heading(Heading, QStringLiteral("Performance Statistics:"), 3, 3, 103, 12);

    struct Row {
        StatisticsDialogControl labelId;
        const char* label;
        StatisticsDialogControl fieldId;
        int y;
    };
    static constexpr Row kRows[] = {
        {FileLabel, "Filename:", FileField, 18},
        {FileSizeLabel, "File Size:", FileSizeField, 31},
        {BytesReadLabel, "Total Bytes Read:", BytesReadField, 53},
        {ReadTimeLabel, "Total Read Time:", ReadTimeField, 66},
        {ReadRateLabel, "Bytes Read/Sec:", ReadRateField, 79},
        {BytesWrittenLabel, "Total Bytes Written:", BytesWrittenField, 104},
        {WriteTimeLabel, "Total Write Time:", WriteTimeField, 117},
        {WriteRateLabel, "Bytes Written/Sec:", WriteRateField, 130},
        {ElapsedTimeLabel, "Total Elapsed Time:", ElapsedTimeField, 151},
    };
    const auto texts = StatisticsTexts(statistics);
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& row = kRows[i];
        t.Label(row.labelId, QString::fromLatin1(row.label), 13, row.y, 67, 12);
        QLineEdit* field = t.ReadOnlyField(row.fieldId, 84, row.y - 1, 151, 12);
        field->setText(texts[i]);
        field->setCursorPosition(0);
    }
    t.Label(ElapsedTimeNote, QStringLiteral("[ Read Time + Write Time ]"), 84, 163, 97, 12);
    QPushButton* close = t.Button(CloseButton, QStringLiteral("&Close"), 191, 169, 40, 14);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    CentreOnScreen(this);
}

}  // namespace qtxfs::ui
