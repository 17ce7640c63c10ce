/*
 * Lays out the run's statistics as a two-column grid of labels and read-only fields. The
 * constructor does all the work: it has StatisticsTexts format the numbers once, then walks a
 * table that pairs each text with its label and control numbers. The values are a snapshot and do
 * not follow a job that runs on.
 */
#include "ui/dialogs/statistics_dialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ui/common/dialog_look.h"
#include "ui/common/layout_controls.h"
#include "ui/dialogs/statistics_dialog_controls.h"

namespace qtxfs::ui {

StatisticsDialog::StatisticsDialog(const RunStatistics& statistics, QWidget* parent) : DraggableDialog(parent) {
    setObjectName(ControlId(StatisticsDialogControl::Dialog).Name());
    setWindowTitle(QStringLiteral("Performance Statistics"));
    ApplyDialogLook(this);
    ApplyButtonFaceBackground(this);

    using enum StatisticsDialogControl;
    auto* grid = new QGridLayout(this);
    grid->addWidget(MakeHeading(this, Heading, QStringLiteral("Performance Statistics:")), 0, 0, 1, 2);

    struct Row {
        StatisticsDialogControl labelId;
        const char* label;
        StatisticsDialogControl fieldId;
        bool gapBefore;  // the rows come in groups: the file, reading, writing, the total
    };
    // The entries must stay in the order of StatisticsTexts, as the loop pairs kRows[i] with
    // texts[i] by position alone.
    static constexpr Row kRows[] = {
        {FileLabel, "Filename:", FileField, false},
        {FileSizeLabel, "File Size:", FileSizeField, false},
        {BytesReadLabel, "Total Bytes Read:", BytesReadField, true},
        {ReadTimeLabel, "Total Read Time:", ReadTimeField, false},
        {ReadRateLabel, "Bytes Read/Sec:", ReadRateField, false},
        {BytesWrittenLabel, "Total Bytes Written:", BytesWrittenField, true},
        {WriteTimeLabel, "Total Write Time:", WriteTimeField, false},
        {WriteRateLabel, "Bytes Written/Sec:", WriteRateField, false},
        {ElapsedTimeLabel, "Total Elapsed Time:", ElapsedTimeField, true},
    };
    const auto texts = StatisticsTexts(statistics);
    const int gap = fontMetrics().height() / 2;
    int row = 1;
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const Row& r = kRows[i];
        // A gap takes a grid row of its own. With the heading in row 0, the file rows are 1 and 2,
        // gaps fall in 3, 7 and 11, and the elapsed time lands in row 12.
        if (r.gapBefore) grid->setRowMinimumHeight(row++, gap);
        grid->addWidget(MakeLabel(this, r.labelId, QString::fromLatin1(r.label)), row, 0);
        QLineEdit* field = MakeReadOnlyField(this, r.fieldId);
        field->setText(texts[i]);
        // A path longer than the field then shows its beginning, not its end.
        field->setCursorPosition(0);
        field->setMinimumWidth(fontMetrics().averageCharWidth() * 42);
        grid->addWidget(field, row++, 1);
    }
    grid->addWidget(MakeLabel(this, ElapsedTimeNote, QStringLiteral("[ Read Time + Write Time ]")), row++, 1);
    // This empty row takes up spare height, so the rows above keep together when the dialog is
    // made taller.
    grid->setRowStretch(row++, 1);
    QPushButton* close = MakeButton(this, CloseButton, QStringLiteral("&Close"));
    grid->addWidget(close, row, 1, Qt::AlignRight);
    grid->setColumnStretch(1, 1);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    FitOnScreen(this);
}

}  // namespace qtxfs::ui
