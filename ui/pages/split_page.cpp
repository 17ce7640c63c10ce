#include "ui/pages/split_page.h"

#include <QCheckBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <algorithm>

#include "engine/text_forms.h"
#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/folder_opener.h"
#include "ui/common/message_box.h"
#include "ui/common/placement.h"
#include "ui/pages/settings_port.h"
#include "ui/pages/split_page_controls.h"
#include "ui/pages/split_port.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui {

namespace {

constexpr int kNameColumnPixels = 268;

QString Text(const char* text) { return QString::fromUtf8(text); }

constexpr const char* kFitMailTip =
    "Makes the sub-files as large as an e-mail of at most this size can carry, measured with the e-mail settings.";
constexpr const char* kFitMailCompressedTip =
    "Compressed sub-files have no known e-mail size before they are packed, so the sub-file size cannot be fitted "
    "to an e-mail size limit with compression.";

}  // namespace

SplitPage::SplitPage(QWidget* parent, SplitPort& job, SettingsPort& settings, Hooks hooks)
    : QWidget(parent), job_(job), settings_(settings), hooks_(std::move(hooks)) {
    setObjectName(ControlId(SplitPageControl::Page).Name());
    ApplyDialogLook(this);
    BuildControls();
    setAcceptDrops(true);
}

namespace {

// The one local regular file a drag carries, or nothing.
QString DroppedFile(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile()) return {};
    const QFileInfo info(url.toLocalFile());
    return info.isFile() ? info.absoluteFilePath() : QString();
}

}  // namespace

void SplitPage::dragEnterEvent(QDragEnterEvent* event) {
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void SplitPage::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    ChooseInput(path);
}

void SplitPage::BuildControls() {
    using enum SplitPageControl;
    const DialogUnits du(font());
    setFixedSize(du.Size(485, 252));

    auto* group = Place(new QGroupBox(Text("   Split File   "), this), du, PageGroup, 1, 1, 482, 249);
    group->lower();
    auto label = [&](ControlId id, const char* text, int x, int y, int cx, int cy) {
        auto* l = Place(new QLabel(Text(text), this), du, id, x, y, cx, cy);
        l->setWordWrap(cy > 10);
        return l;
    };
    label(IntroText,
          "Specify the file you want to split, the output directory and click on the 'Split File' button. "
          "To split file by line/record, you must first click on 'Check' button to obtain the number of lines "
          "in your file, before splitting the file.",
          7, 10, 469, 17);
    label(SelectionHint,
          "** To save time, you may click on 'Show Sub-Files' button and select the sub-files to be extracted.", 7, 27,
          469, 9);
    label(InputLabel, "File to be splitted:", 6, 41, 69, 10);
    label(OutputDirectoryLabel, "Output Directory:", 6, 54, 69, 10);
    label(FileSizeLabel, "File Size:", 6, 67, 69, 10);
    label(LineCountLabel, "Number Of Line(s):", 203, 67, 69, 10);
    label(SubFileSizeLabel, "Sub-File Size:", 6, 80, 69, 10);
    label(PerFileLabel, "per file.", 354, 80, 31, 10);

    auto readOnly = [&](ControlId id, int x, int y, int cx) {
        auto* e = Place(new QLineEdit(this), du, id, x, y, cx, 12);
        e->setReadOnly(true);
        return e;
    };
    auto button = [&](ControlId id, const char* text, int x, int y, int cx, int cy) {
        auto* b = Place(new QPushButton(Text(text), this), du, id, x, y, cx, cy);
        b->setAutoDefault(false);
        return b;
    };
    input_ = readOnly(InputField, 76, 39, 286);
    connect(button(BrowseInputButton, "...", 363, 39, 14, 12), &QPushButton::clicked, this, &SplitPage::OnBrowseInput);
    output_ = readOnly(OutputDirectoryField, 76, 52, 286);
    connect(button(BrowseOutputButton, "...", 363, 52, 14, 12), &QPushButton::clicked, this,
            &SplitPage::OnBrowseOutput);
    fileSize_ = readOnly(FileSizeField, 76, 65, 123);
    lineCount_ = readOnly(LineCountField, 270, 65, 68);
    connect(button(CheckButton, "Check", 338, 65, 39, 12), &QPushButton::clicked, this,
            [this] { Start(StartKind::Count); });

    // The number and its up-down arrows are one spin box spanning both places.
    number_ = Place(new QSpinBox(this), du, SizeNumber, 76, 78, 134, 12);
    number_->setRange(1, 999999999);
    number_->setValue(500);
    number_->setAccelerated(true);
    kb_ = Place(new QRadioButton(Text("KB"), this), du, KilobytesRadio, 212, 80, 28, 10);
    mb_ = Place(new QRadioButton(Text("MB"), this), du, MegabytesRadio, 241, 80, 28, 10);
    lines_ = Place(new QRadioButton(Text("Line(s)/Record(s)"), this), du, LinesRadio, 272, 80, 78, 10);
    kb_->setChecked(true);

    // The sub-file size may instead follow from the mail server's size limit and the e-mail settings.
    fitMail_ = Place(new QCheckBox(Text("Fit e-mail size limit:"), this), du, FitMailCheck, 76, 93, 86, 10);
    fitMail_->setToolTip(Text(kFitMailTip));
    mailLimit_ = Place(new QSpinBox(this), du, MailLimitNumber, 163, 92, 76, 12);
    mailLimit_->setRange(1, 999999999);
    mailLimit_->setValue(10240);
    mailLimit_->setSuffix(Text(" KB"));
    mailLimit_->setAccelerated(true);
    mailLimit_->setEnabled(false);
    mailLimit_->setToolTip(Text("The largest e-mail the mail server takes (1 KB = 1024 bytes)."));
    fitMailResult_ = label(FitMailResultLabel, "", 242, 93, 236, 10);
    connect(fitMail_, &QCheckBox::toggled, this, &SplitPage::OnFitMailChanged);
    connect(mailLimit_, &QSpinBox::valueChanged, this, &SplitPage::OnFitMailChanged);

    ApplyHeadingLook(label(SubFileListHeading, "Output the following sub-file(s) only:", 6, 106, 193, 10));
    list_ = Place(new QTreeWidget(this), du, SubFileList, 6, 117, 192, 112);
    list_->setColumnCount(1);
    list_->setHeaderLabels({Text("Sub-File Name")});
    list_->setColumnWidth(0, kNameColumnPixels);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->header()->setSectionsMovable(true);
    list_->header()->setStretchLastSection(false);

    connect(button(SelectAllButton, "Select All", 6, 230, 45, 14), &QPushButton::clicked, this,
            [this] { SetAllChecks(true); });
    connect(button(SelectNoneButton, "Select None", 53, 230, 48, 14), &QPushButton::clicked, this,
            [this] { SetAllChecks(false); });
    showSubFiles_ = button(ShowSubFilesButton, "Show Sub-Files", 103, 230, 69, 14);
    connect(showSubFiles_, &QPushButton::clicked, this, &SplitPage::OnShowSubFiles);

    ApplyHeadingLook(label(OptionsHeading, "Options:", 203, 106, 72, 10));
    auto check = [&](ControlId id, const char* text, int y, int cx) {
        return Place(new QCheckBox(Text(text), this), du, id, 210, y, cx, 10);
    };
    openOutput_ = check(OpenOutputCheck, "Open Output &Directory after file splitted.", 118, 165);
    compress_ = check(CompressCheck, "Com&press individual output sub-files.", 129, 165);
    digestInput_ = check(DigestInputCheck, "Get Target File &Hashing Value (SHA-1).", 140, 165);
    // The e-mail of a compressed sub-file has no size until it is packed, so no size can be fitted.
    connect(compress_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) fitMail_->setChecked(false);
        fitMail_->setEnabled(!on);
        fitMail_->setToolTip(Text(on ? kFitMailCompressedTip : kFitMailTip));
    });
    digestSubFiles_ = check(DigestSubFilesCheck, "Get individual s&ub-file Hashing Value (SHA-1).", 151, 165);
    email_ = check(EmailCheck, "Email Sub-File(s) ...", 163, 165);
    ftp_ = check(FtpCheck, "Transfer Sub-File(s) via FTP service to remote server.", 174, 182);
    // The digest file holds the sub-file digests, so it follows that option and is on with it.
    writeDigestFile_ = check(WriteDigestFileCheck, "&Write the digest file beside the sub-files (.sha1).", 185, 182);
    writeDigestFile_->setEnabled(false);
    label(RecoveryLabel, "Recovery data:", 210, 198, 55, 10)
        ->setToolTip(Text("PAR 2.0 recovery files beside the sub-files, so that lost or damaged sub-files can be "
                          "rebuilt; any PAR 2.0 tool reads them."));
    recoveryPercent_ = Place(new QSpinBox(this), du, RecoveryPercentNumber, 266, 197, 50, 12);
    recoveryPercent_->setRange(0, 100);
    recoveryPercent_->setSuffix(Text(" %"));
    recoveryPercent_->setSpecialValueText(Text("None"));
    recoveryPercent_->setToolTip(
        Text("Recovery data as a share of the file's size: with 10 %, any tenth of the sub-files' data can be lost "
             "or damaged and still be rebuilt."));
    recoveryPercent_->setValue(static_cast<int>(std::min<std::uint32_t>(settings_.RecoveryPercent(), 100)));
    connect(recoveryPercent_, &QSpinBox::valueChanged, this,
            [this](int value) { settings_.SetRecoveryPercent(static_cast<std::uint32_t>(value)); });
    connect(digestSubFiles_, &QCheckBox::toggled, this, [this](bool on) {
        writeDigestFile_->setEnabled(on);
        writeDigestFile_->setChecked(on);
    });

    auto hook = [this](const std::function<void(QWidget*)>& open) {
        return [this, open] {
            if (open) open(this);
        };
    };
    connect(button(ShowDigestListButton, "Show SHA-1 Values", 398, 140, 80, 14), &QPushButton::clicked, this,
            hook(hooks_.showDigestList));
    connect(button(EmailSettingsButton, "Recipients, Subject, ...", 398, 157, 80, 14), &QPushButton::clicked, this,
            hook(hooks_.showEmail));
    connect(button(FtpSettingsButton, "FTP Remote Server", 398, 173, 80, 14), &QPushButton::clicked, this,
            hook(hooks_.showFtp));
    connect(button(SplitButton, "Split File", 398, 230, 69, 14), &QPushButton::clicked, this,
            [this] { Start(StartKind::Split); });

    connect(fileSize_, &QLineEdit::textChanged, this, &SplitPage::OnPlanInvalidated);
    connect(number_, &QSpinBox::textChanged, this, &SplitPage::OnPlanInvalidated);
    for (QRadioButton* unit : {kb_, mb_, lines_})
        connect(unit, &QRadioButton::clicked, this, &SplitPage::OnPlanInvalidated);
}

QString SplitPage::InputPath() const { return input_->text(); }
QString SplitPage::OutputDirectory() const { return output_->text(); }
void SplitPage::SetOutputDirectory(const QString& path) { output_->setText(path); }

void SplitPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The configuration may have been loaded again since the page was last shown.
    const QSignalBlocker quiet(recoveryPercent_);
    recoveryPercent_->setValue(static_cast<int>(std::min<std::uint32_t>(settings_.RecoveryPercent(), 100)));
    input_->setFocus();
}

void SplitPage::ChooseInput(const QString& path) {
    input_->setText(path);
    const std::uint64_t size = job_.SelectInput(path);
    inputSize_ = size;
    fileSize_->setText(QString::fromStdU16String(SizeText(static_cast<std::int64_t>(size))));
    lineCount_->clear();
    list_->clear();
    if (fitMail_->isChecked()) ComputeMailFit();
}

MailFitAnswer SplitPage::ComputeMailFit() {
    const std::uint64_t limit = static_cast<std::uint64_t>(mailLimit_->value()) * 1024ULL;
    if (InputPath().isEmpty()) {
        fitMailResult_->clear();
        MailFitAnswer none;
        none.error = Text("Please specify your file.");
        return none;
    }
    const std::uint64_t inputSize = inputSize_;
    const MailFitAnswer answer = settings_.FitSubFilesToMail(InputPath(), inputSize, limit);
    if (answer.partSize == 0)
        fitMailResult_->setText(Text("No sub-file size fits this limit."));
    else
        fitMailResult_->setText(QStringLiteral("Sub-files of %1 bytes, e-mails of at most %2 bytes.")
                                    .arg(answer.partSize)
                                    .arg(answer.messageSize));
    return answer;
}

void SplitPage::OnFitMailChanged() {
    const bool on = fitMail_->isChecked();
    mailLimit_->setEnabled(on);
    for (QWidget* w : std::initializer_list<QWidget*>{number_, kb_, mb_, lines_}) w->setEnabled(!on);
    if (on)
        ComputeMailFit();
    else
        fitMailResult_->clear();
    OnPlanInvalidated();
}

bool SplitPage::ApplyMailFit(SplitRequest& request) {
    if (!fitMail_->isChecked()) return true;
    const MailFitAnswer answer = ComputeMailFit();
    if (answer.partSize == 0) {
        ShowBox(this, Text("E-MAIL SIZE LIMIT"), answer.error, BoxIcon::Error);
        return false;
    }
    request.mode = SplitPortMode::SplitBySize;
    request.subFileSize = answer.partSize;
    return true;
}

void SplitPage::OnBrowseInput() {
    FileDialogRequest request;
    request.kind = FileDialogKind::OpenFile;
    request.directory = InputPath();
    request.filter = Text("Text File (*.txt);;Data File (*.dat);;All Files (*)");
    const QString path = AskForPath(this, request);
    if (!path.isEmpty()) ChooseInput(path);
}

void SplitPage::OnBrowseOutput() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.caption = Text("Select the output directory:");
    request.directory = OutputDirectory();
    const QString path = AskForPath(this, request);
    if (!path.isEmpty()) output_->setText(path);
}

void SplitPage::OnPlanInvalidated() {
    job_.ClearPlan();
    list_->clear();
}

void SplitPage::SetAllChecks(bool checked) {
    {
        // One repaint for the whole list instead of one change signal per row (100,000 rows).
        const QSignalBlocker quiet(list_->model());
        for (int row = 0; row < list_->topLevelItemCount(); ++row)
            list_->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    list_->viewport()->update();
}

void SplitPage::ApplySizeFromPage(SplitRequest& request) const {
    const std::uint64_t number = static_cast<std::uint64_t>(number_->value());
    if (lines_->isChecked()) {
        request.mode = SplitPortMode::SplitByLines;
        request.subFileSize = number;
    } else {
        request.mode = SplitPortMode::SplitBySize;
        request.subFileSize = number * (kb_->isChecked() ? 1024ULL : 1048576ULL);
    }
}

void SplitPage::OnShowSubFiles() {
    showSubFiles_->setEnabled(false);
    SplitRequest request;
    request.inputPath = InputPath();
    request.lineTerminator = settings_.LineTerminator();
    ApplySizeFromPage(request);
    if (!ApplyMailFit(request)) {
        showSubFiles_->setEnabled(true);
        return;
    }
    const bool complete = job_.BuildPlan(request);
    list_->clear();
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(job_.PlanCount()));
    for (std::size_t i = 0; i < job_.PlanCount(); ++i) {
        auto* row = new QTreeWidgetItem(QStringList{job_.EntryName(i)});
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        row->setCheckState(0, job_.IsEntrySelected(i) ? Qt::Checked : Qt::Unchecked);
        rows.append(row);
    }
    list_->addTopLevelItems(rows);
    if (!rows.isEmpty()) {
        list_->setCurrentItem(rows.front());
        rows.front()->setSelected(true);
    }
    showSubFiles_->setEnabled(true);
    // A capped plan would otherwise pass for the whole split.
    if (!complete && !job_.LastErrorText().isEmpty())
        ShowBox(this, Text("INFO"), job_.LastErrorText(), BoxIcon::Information);
}

bool SplitPage::ApplyModeAndSize(StartKind kind, SplitRequest& request) {
    if (kind == StartKind::Count) {
        request.mode = SplitPortMode::CountLines;
        return true;
    }
    if (fitMail_->isChecked()) return ApplyMailFit(request);
    const std::uint64_t number = static_cast<std::uint64_t>(number_->value());
    if (kb_->isChecked()) {
        if (number * 1024ULL < job_.GetViewSize()) {
            ShowBox(this, Text("ERROR"),
                    QString::asprintf("Size of a Sub-File must not be smaller than %.2f KB.",
                                      static_cast<double>(job_.GetViewSize()) / 1024.0),
                    BoxIcon::Error);
            return false;
        }
    } else if (lines_->isChecked()) {
        if (!job_.LineCountKnown()) {
            ShowBox(this, Text("UNKNOWN FILE INFO"),
                    Text("Number Of Lines in file is unknown, please check\nyour file first."), BoxIcon::Warning);
            return false;
        }
        if (number < 100 &&
            ShowBox(
                this, Text("CONFIRMATION"),
                Text("Number Of Records per sub-file is too low,\nAre you sure want to continue splitting the file?"),
                BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
            return false;
    }
    ApplySizeFromPage(request);
    return true;
}

bool SplitPage::BuildRequest(StartKind kind, SplitRequest& request) {
    request.inputPath = InputPath();
    request.outputDirectory = OutputDirectory();
    if (request.inputPath.isEmpty()) {
        ShowBox(this, Text("MISSING FILE"), Text("Please specify your file."), BoxIcon::Warning);
        return false;
    }
    if (kind == StartKind::Split && request.outputDirectory.isEmpty()) {
        ShowBox(this, Text("MISSING OUTPUT DIRECTORY"), Text("Please specify your output directory."),
                BoxIcon::Warning);
        return false;
    }
    const bool split = kind == StartKind::Split;
    request.compress = split && compress_->isChecked();
    if (request.compress) {
        request.compressionFormat = settings_.CompressionFileFormat();
        request.compressionLevel = settings_.CompressionRatio();
        request.compressionDirectory = settings_.CompressionTempWorkingDirectory();
    }
    request.email = split && email_->isChecked();
    request.ftp = split && ftp_->isChecked();
    request.digestInput = split && digestInput_->isChecked();
    request.digestSubFiles = split && digestSubFiles_->isChecked();
    request.writeDigestFile = request.digestSubFiles && writeDigestFile_->isChecked();
    request.recoveryPercent = split ? static_cast<std::uint32_t>(recoveryPercent_->value()) : 0;
    request.lineTerminator = settings_.LineTerminator();
    return ApplyModeAndSize(kind, request);
}

bool SplitPage::ReplaceEarlierSubFiles(SplitRequest& request) {
    const QStringList stale = job_.StaleSubFiles(request);
    if (stale.isEmpty()) return true;
    constexpr qsizetype kShown = 5;
    QString names = stale.mid(0, kShown).join(QLatin1Char('\n'));
    if (stale.size() > kShown) names += QStringLiteral("\n... and %1 more").arg(stale.size() - kShown);
    const QString text =
        QStringLiteral(
            "The output directory holds %1 file(s) of an earlier split that this split would not "
            "replace:\n%2\n\nReplace removes them before splitting; Cancel leaves the folder as it is.")
            .arg(stale.size())
            .arg(names);
    if (ShowBox(this, Text("EARLIER SUB-FILES"), text, BoxIcon::Question, BoxButtons::ReplaceCancel) !=
        BoxAnswer::Replace)
        return false;
    request.replaceStale = true;
    return true;
}

void SplitPage::Start(StartKind kind) {
    SplitRequest request;
    if (!BuildRequest(kind, request)) return;
    const bool split = kind == StartKind::Split;

    bool anySelected = false;
    const int rows = list_->topLevelItemCount();
    for (std::size_t i = 0; i < job_.PlanCount(); ++i) {
        const int row = static_cast<int>(i);
        const bool ticked = row >= rows || list_->topLevelItem(row)->checkState(0) == Qt::Checked;
        job_.SetEntrySelected(i, ticked);
        anySelected = anySelected || ticked;
    }
    if (split && job_.PlanCount() > 0 && !anySelected) {
        ShowBox(this, Text("NO SUB-FILES SELECTED"),
                Text("Please select the sub-file(s) you want to be splitted and saved to disk."), BoxIcon::Information);
        return;
    }

    if (split && !ReplaceEarlierSubFiles(request)) return;

    if (hooks_.runStarting) hooks_.runStarting();
    const QString activity =
        split ? Text("Splitting the input file ...") : Text("Checking number of lines in the file ...");
    bool terminated = false;
    ProgressDialog progress(
        window(), activity, [this, &request](WorkerLink& link) { job_.RunWorker(request, link); },
        [this, &terminated] {
            job_.ClearLineCount();
            terminated = true;
        });
    if (request.compress || request.email || request.ftp) progress.ExpectDelivery();
    if (progress.RunModal() == QDialog::Accepted) {
        if (!split) {
            lineCount_->setText(job_.LineCountText());
        } else if (openOutput_->isChecked()) {
            OpenFolder(request.outputDirectory, this);
        }
    } else if (!split || terminated) {
        // A terminated run of either kind forgets the count; a failed count has none.
        lineCount_->clear();
    }
}

}  // namespace qtxfs::ui
