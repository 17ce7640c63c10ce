/*
 * Lets the user pick a file, a sub-file size and options, and turns them into a SplitRequest that
 * the job runs. ChooseInput takes in a new file: it hands the path to the job, keeps the size and
 * resets what belonged to the file before. Show Sub-Files has the job build a plan, whose entries
 * share their index with the list rows, and OnPlanInvalidated drops both when the sizes change.
 * Start checks the page through BuildRequest, copies the ticks into the plan, asks about files
 * already in the folder, and then runs the job behind a modal progress dialog.
 */
#include "ui/pages/split_page.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/split/size_presets.h"
#include "engine/text_forms.h"
#include "ui/common/dialog_look.h"
#include "ui/common/file_dialogs.h"
#include "ui/common/folder_opener.h"
#include "ui/common/job_notice.h"
#include "ui/common/layout_controls.h"
#include "ui/common/message_box.h"
#include "ui/common/overwrite_question.h"
#include "ui/pages/settings_port.h"
#include "ui/pages/split_page_controls.h"
#include "ui/pages/split_port.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui {

namespace {

QString Text(const char* text) { return QString::fromUtf8(text); }

constexpr const char* kFitMailTip =
    "Makes the sub-files as large as an e-mail of at most this size can carry, measured with the e-mail settings.";
constexpr const char* kFitMailCompressedTip =
    "Compressed sub-files have no known e-mail size before they are packed, so the sub-file size cannot be fitted "
    "to an e-mail size limit with compression.";

}  // namespace

// The signal handlers go on using job and settings for as long as the page lives, so both must
// outlive it.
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
    // Applies the same test as dropEvent, so a folder, a remote address or a group of several
    // files is turned down while it is still being dragged.
    if (!DroppedFile(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void SplitPage::dropEvent(QDropEvent* event) {
    const QString path = DroppedFile(event->mimeData());
    if (path.isEmpty()) return;
    event->acceptProposedAction();
    ChooseInput(path);
}

// Builds the widgets from top to bottom and connects them. Starting values are set before the
// matching signals are connected, so building the page neither clears a plan nor writes to the
// settings; keep that order when adding a control.
void SplitPage::BuildControls() {
    using enum SplitPageControl;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    auto* group = MakeGroup(this, PageGroup, Text("Split File"));
    outer->addWidget(group);
    auto* page = new QVBoxLayout(group);

    page->addWidget(MakeLabel(group, IntroText,
                              Text("Specify the file you want to split, the output directory and click on the "
                                   "'Split File' button. To split file by line/record, you must first click on "
                                   "'Check' button to obtain the number of lines in your file, before splitting "
                                   "the file."),
                              true));
    page->addWidget(MakeLabel(group, SelectionHint,
                              Text("** To save time, you may click on 'Show Sub-Files' button and select the "
                                   "sub-files to be extracted."),
                              true));

    auto button = [&](ControlId id, const char* text) { return MakeButton(group, id, Text(text)); };
    auto* fields = new QGridLayout;
    page->addLayout(fields);
    input_ = MakeField(group, InputField);
    output_ = MakeField(group, OutputDirectoryField);
    auto* inputLabel = MakeLabel(group, InputLabel, Text("File to split:"));
    inputLabel->setBuddy(input_);
    auto* outputLabel = MakeLabel(group, OutputDirectoryLabel, Text("Output Directory:"));
    outputLabel->setBuddy(output_);
    auto* browseInput = button(BrowseInputButton, "B&rowse...");
    auto* browseOutput = button(BrowseOutputButton, "Bro&wse...");
    connect(browseInput, &QPushButton::clicked, this, &SplitPage::OnBrowseInput);
    connect(browseOutput, &QPushButton::clicked, this, &SplitPage::OnBrowseOutput);
    // Covers a path that was typed or pasted; Browse and a drop call ChooseInput directly.
    connect(input_, &QLineEdit::editingFinished, this, &SplitPage::OnInputTyped);
    // textEdited reports the user's typing but not setText, so the folder that ChooseInput fills
    // in does not count as a choice. Emptying the field gives the choice back, and the next input
    // sets the folder again.
    connect(output_, &QLineEdit::textEdited, this, [this] { outputChosen_ = !output_->text().isEmpty(); });
    fields->addWidget(inputLabel, 0, 0);
    fields->addWidget(input_, 0, 1, 1, 4);
    fields->addWidget(browseInput, 0, 5);
    fields->addWidget(outputLabel, 1, 0);
    fields->addWidget(output_, 1, 1, 1, 4);
    fields->addWidget(browseOutput, 1, 5);

    fileSize_ = MakeReadOnlyField(group, FileSizeField);
    lineCount_ = MakeReadOnlyField(group, LineCountField);
    auto* checkButton = button(CheckButton, "&Check");
    connect(checkButton, &QPushButton::clicked, this, [this] { Start(StartKind::Count); });
    fields->addWidget(MakeLabel(group, FileSizeLabel, Text("File Size:")), 2, 0);
    fields->addWidget(fileSize_, 2, 1);
    fields->addWidget(MakeLabel(group, LineCountLabel, Text("Number Of Line(s):")), 2, 2);
    fields->addWidget(lineCount_, 2, 3, 1, 2);
    fields->addWidget(checkButton, 2, 5);
    fields->setColumnStretch(1, 3);
    fields->setColumnStretch(3, 2);

    // The number and its up-down arrows are one spin box.
    number_ = new QSpinBox(group);
    number_->setObjectName(ControlId(SizeNumber).Name());
    // The upper end fits an int, which is what a spin box holds. In megabytes it comes to about
    // 1.05e15 bytes, so the sizes made from it are calculated in 64 bits.
    number_->setRange(1, 999999999);
    number_->setValue(500);
    number_->setAccelerated(true);
    kb_ = new QRadioButton(Text("&KB"), group);
    kb_->setObjectName(ControlId(KilobytesRadio).Name());
    mb_ = new QRadioButton(Text("M&B"), group);
    mb_->setObjectName(ControlId(MegabytesRadio).Name());
    lines_ = new QRadioButton(Text("L&ine(s)/Record(s)"), group);
    lines_->setObjectName(ControlId(LinesRadio).Name());
    kb_->setChecked(true);
    presets_ = new QComboBox(group);
    presets_->setObjectName(ControlId(SizePresetChoice).Name());
    presets_->setAccessibleName(Text("Size for a medium"));
    presets_->setToolTip(Text("Fills in the largest sub-file size a FAT32 volume or a disc takes."));
    // This heading takes index 0, so the preset at position n of SizePresets() is item n + 1.
    // Index 0 also serves as the state in which no preset applies.
    presets_->addItem(Text("Size for..."));
    for (const SizePreset& preset : SizePresets())
        presets_->addItem(QString::fromUtf8(preset.label.data(), static_cast<qsizetype>(preset.label.size())));
    // Its longest label would otherwise set the page's least width.
    presets_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    presets_->setMinimumContentsLength(10);
    // activated comes from the user's choice and not from setCurrentIndex, so putting the box back
    // to its heading does not run OnPresetChosen.
    connect(presets_, &QComboBox::activated, this, &SplitPage::OnPresetChosen);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(number_, 2);
    for (QWidget* w : std::initializer_list<QWidget*>{kb_, mb_, lines_}) sizeRow->addWidget(w);
    sizeRow->addWidget(MakeLabel(group, PerFileLabel, Text("per file.")));
    sizeRow->addWidget(presets_, 1);
    fields->addWidget(MakeLabel(group, SubFileSizeLabel, Text("Sub-File Size:")), 3, 0);
    fields->addLayout(sizeRow, 3, 1, 1, 5);

    // The sub-file size may instead follow from the mail server's size limit and the e-mail settings.
    fitMail_ = new QCheckBox(Text("Fit to ma&x. e-mail size:"), group);
    fitMail_->setObjectName(ControlId(FitMailCheck).Name());
    fitMail_->setToolTip(Text(kFitMailTip));
    mailLimit_ = new QSpinBox(group);
    mailLimit_->setObjectName(ControlId(MailLimitNumber).Name());
    mailLimit_->setRange(1, 999999999);
    mailLimit_->setValue(10240);
    mailLimit_->setSuffix(Text(" KB"));
    mailLimit_->setAccelerated(true);
    mailLimit_->setEnabled(false);
    mailLimit_->setToolTip(Text("The largest e-mail the mail server takes (1 KB = 1024 bytes)."));
    fitMailResult_ = MakeLabel(group, FitMailResultLabel, QString());
    connect(fitMail_, &QCheckBox::toggled, this, &SplitPage::OnFitMailChanged);
    connect(mailLimit_, &QSpinBox::valueChanged, this, &SplitPage::OnFitMailChanged);
    auto* fitRow = new QHBoxLayout;
    fitRow->addWidget(fitMail_);
    fitRow->addWidget(mailLimit_);
    fitRow->addWidget(fitMailResult_, 1);
    fields->addLayout(fitRow, 4, 1, 1, 5);

    auto* lower = new QHBoxLayout;
    page->addLayout(lower, 1);

    // Left: the sub-file list, which takes the room the window gives.
    auto* listColumn = new QVBoxLayout;
    lower->addLayout(listColumn, 2);
    listColumn->addWidget(MakeHeading(group, SubFileListHeading, Text("Output the following sub-file(s) only:")));
    list_ = new QTreeWidget(group);
    list_->setObjectName(ControlId(SubFileList).Name());
    list_->setColumnCount(1);
    list_->setHeaderLabels({Text("Sub-File Name")});
    list_->setRootIsDecorated(false);
    // Lets the view work out the layout from one row's height instead of measuring the rows one by
    // one, which counts with a very long plan.
    list_->setUniformRowHeights(true);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->header()->setStretchLastSection(true);
    listColumn->addWidget(list_, 1);
    auto* listButtons = new QHBoxLayout;
    listColumn->addLayout(listButtons);
    auto* selectAll = button(SelectAllButton, "Select &All");
    auto* selectNone = button(SelectNoneButton, "Select &None");
    showSubFiles_ = button(ShowSubFilesButton, "S&how Sub-Files");
    connect(selectAll, &QPushButton::clicked, this, [this] { SetAllChecks(true); });
    connect(selectNone, &QPushButton::clicked, this, [this] { SetAllChecks(false); });
    connect(showSubFiles_, &QPushButton::clicked, this, &SplitPage::OnShowSubFiles);
    listButtons->addWidget(selectAll);
    listButtons->addWidget(selectNone);
    listButtons->addWidget(showSubFiles_);
    listButtons->addStretch(1);

    // Middle: the options.
    auto* options = new QVBoxLayout;
    lower->addLayout(options, 3);
    options->addWidget(MakeHeading(group, OptionsHeading, Text("Options:")));
    // Boxes are added to the column as they are made, so the order of the calls below is their
    // order on the page.
    auto check = [&](ControlId id, const char* text) {
        auto* box = new QCheckBox(Text(text), group);
        box->setObjectName(id.Name());
        options->addWidget(box);
        return box;
    };
    openOutput_ = check(OpenOutputCheck, "Open Output Director&y after the file is split.");
    compress_ = check(CompressCheck, "Compress each sub-file (&ZIP or 7z).");
    digestInput_ = check(DigestInputCheck, "&Get Target File Hashing Value (SHA-1).");
    // The e-mail of a compressed sub-file has no size until it is packed, so no size can be fitted.
    connect(compress_, &QCheckBox::toggled, this, [this](bool on) {
        // Unticking runs OnFitMailChanged, which unlocks the number and the units. Disabling the
        // box while it was still ticked would leave them locked with no way to free them but to
        // turn compression off.
        if (on) fitMail_->setChecked(false);
        fitMail_->setEnabled(!on);
        fitMail_->setToolTip(Text(on ? kFitMailCompressedTip : kFitMailTip));
    });
    digestSubFiles_ = check(DigestSubFilesCheck, "Get individual s&ub-file Hashing Value (SHA-1).");
    email_ = check(EmailCheck, "&Email Sub-File(s) ...");
    ftp_ = check(FtpCheck, "Transfer Sub-File(s) via FT&P to the remote server.");
    // The digest file holds the sub-file digests, so it follows that option and is on with it.
    writeDigestFile_ = check(WriteDigestFileCheck, "Write the &digest file beside the sub-files (.sha1).");
    writeDigestFile_->setEnabled(false);
    auto* recoveryRow = new QHBoxLayout;
    options->addLayout(recoveryRow);
    auto* recoveryLabel = MakeLabel(group, RecoveryLabel, Text("Recovery data:"));
    recoveryLabel->setToolTip(
        Text("PAR 2.0 recovery files beside the sub-files, so that lost or damaged sub-files can be "
             "rebuilt; any PAR 2.0 tool reads them."));
    recoveryPercent_ = new QSpinBox(group);
    recoveryPercent_->setObjectName(ControlId(RecoveryPercentNumber).Name());
    recoveryLabel->setBuddy(recoveryPercent_);
    recoveryPercent_->setRange(0, 100);
    recoveryPercent_->setSuffix(Text(" %"));
    // Shown in place of the number at the minimum, here 0, which asks for no recovery data.
    recoveryPercent_->setSpecialValueText(Text("None"));
    recoveryPercent_->setToolTip(
        Text("Recovery data as a share of the file's size: with 10 %, any tenth of the sub-files' data can be lost "
             "or damaged and still be rebuilt."));
    // Filled before the connection below, so a stored value over 100 shows as 100 without being
    // written back. From then on each change goes straight to the settings, which is why the
    // percentage is not part of State().
    recoveryPercent_->setValue(static_cast<int>(std::min<std::uint32_t>(settings_.RecoveryPercent(), 100)));
    connect(recoveryPercent_, &QSpinBox::valueChanged, this,
            [this](int value) { settings_.SetRecoveryPercent(static_cast<std::uint32_t>(value)); });
    recoveryRow->addWidget(recoveryLabel);
    recoveryRow->addWidget(recoveryPercent_);
    recoveryRow->addStretch(1);
    options->addStretch(1);
    connect(digestSubFiles_, &QCheckBox::toggled, this, [this](bool on) {
        writeDigestFile_->setEnabled(on);
        writeDigestFile_->setChecked(on);
    });

    // Right: the dialogs and the run.
    auto* actions = new QVBoxLayout;
    lower->addLayout(actions);
    // Makes a click handler that opens a dialog with this page as its argument. The function is
    // copied into the handler, so a hook has to be in place when the page is constructed; an empty
    // one makes the button do nothing.
    auto hook = [this](const std::function<void(QWidget*)>& open) {
        return [this, open] {
            if (open) open(this);
        };
    };
    auto* showDigests = button(ShowDigestListButton, "Show SHA-&1 Values");
    auto* emailSettings = button(EmailSettingsButton, "Recipients, Sub&ject, ...");
    auto* ftpSettings = button(FtpSettingsButton, "&FTP Remote Server");
    splitButton_ = button(SplitButton, "Spli&t File");
    connect(showDigests, &QPushButton::clicked, this, hook(hooks_.showDigestList));
    connect(emailSettings, &QPushButton::clicked, this, hook(hooks_.showEmail));
    connect(ftpSettings, &QPushButton::clicked, this, hook(hooks_.showFtp));
    connect(splitButton_, &QPushButton::clicked, this, [this] { Start(StartKind::Split); });
    actions->addSpacing(HeadingFont().pointSize() * 2);
    actions->addWidget(showDigests);
    actions->addWidget(emailSettings);
    actions->addWidget(ftpSettings);
    actions->addStretch(1);
    actions->addWidget(splitButton_);

    // The keyboard path of a split comes first: file, folder, size, Split File; the rest after.
    QWidget* chain[] = {input_,          browseInput,  output_,       browseOutput,     number_,          kb_,
                        presets_,        splitButton_, checkButton,   fitMail_,         mailLimit_,       list_,
                        selectAll,       selectNone,   showSubFiles_, openOutput_,      compress_,        digestInput_,
                        digestSubFiles_, email_,       ftp_,          writeDigestFile_, recoveryPercent_, showDigests,
                        emailSettings,   ftpSettings};
    for (std::size_t i = 1; i < std::size(chain); ++i) setTabOrder(chain[i - 1], chain[i]);

    // A plan holds for one input size, one number and one unit, so a change in any of them drops
    // it. The size field is read-only and changes when ChooseInput writes a different size into
    // it.
    connect(fileSize_, &QLineEdit::textChanged, this, &SplitPage::OnPlanInvalidated);
    connect(number_, &QSpinBox::textChanged, this, &SplitPage::OnPlanInvalidated);
    // A number entered by hand no longer matches the preset, so the box returns to its heading.
    // OnPresetChosen raises fillingPreset_ while it sets the number itself; otherwise its own
    // choice would vanish at once.
    connect(number_, &QSpinBox::valueChanged, this, [this] {
        if (!fillingPreset_) presets_->setCurrentIndex(0);
    });
    for (QRadioButton* unit : {kb_, mb_, lines_}) {
        connect(unit, &QRadioButton::clicked, this, &SplitPage::OnPlanInvalidated);
        connect(unit, &QRadioButton::clicked, this, [this] { presets_->setCurrentIndex(0); });
    }
}

void SplitPage::OnPresetChosen(int index) {
    const auto presets = SizePresets();
    // Index 0 is the heading and stands for no size, so choosing it leaves the number and the unit
    // as they are.
    if (index < 1 || static_cast<std::size_t>(index) > presets.size()) return;
    const std::uint64_t bytes = presets[static_cast<std::size_t>(index - 1)].bytes;
    // Whole megabytes where the size is one; otherwise whole kilobytes, rounded down so that
    // every sub-file still fits the medium.
    const bool megabytes = bytes % (1024 * 1024) == 0;
    // For example, 734,003,200 bytes is exactly 700 MB. 4,294,967,295 bytes is no whole number of
    // megabytes and becomes 4,194,303 KB, which drops the last 1,023 bytes.
    const std::uint64_t number = megabytes ? bytes / (1024 * 1024) : bytes / 1024;
    fillingPreset_ = true;
    number_->setValue(static_cast<int>(std::min<std::uint64_t>(number, 999999999)));
    (megabytes ? mb_ : kb_)->setChecked(true);
    fillingPreset_ = false;
    // Called directly because setChecked does not emit clicked, and an unchanged number emits
    // nothing either: going from 700 KB to 700 MB changes the unit alone and would otherwise leave
    // the old plan in place.
    OnPlanInvalidated();
}

// Gathers what RestoreState can put back. The two paths, the chosen preset, the e-mail fit and its
// limit are left out. With neither lines nor megabytes ticked the unit is kilobytes.
SplitPageState SplitPage::State() const {
    SplitPageState state;
    state.size = static_cast<std::uint32_t>(number_->value());
    state.unit = lines_->isChecked() ? SplitUnitChoice::Lines
                 : mb_->isChecked()  ? SplitUnitChoice::Megabytes
                                     : SplitUnitChoice::Kilobytes;
    state.openOutput = openOutput_->isChecked();
    state.compress = compress_->isChecked();
    state.digestInput = digestInput_->isChecked();
    state.digestSubFiles = digestSubFiles_->isChecked();
    state.writeDigestFile = writeDigestFile_->isChecked();
    state.email = email_->isChecked();
    state.ftp = ftp_->isChecked();
    return state;
}

void SplitPage::RestoreState(const SplitPageState& state) {
    // Keeps a stored value inside the range of the spin box: 0 becomes 1, and anything above
    // 999,999,999 becomes that.
    number_->setValue(static_cast<int>(std::clamp<std::uint32_t>(state.size, 1, 999999999)));
    switch (state.unit) {
        case SplitUnitChoice::Megabytes: mb_->setChecked(true); break;
        case SplitUnitChoice::Lines: lines_->setChecked(true); break;
        case SplitUnitChoice::Kilobytes: kb_->setChecked(true); break;
    }
    openOutput_->setChecked(state.openOutput);
    compress_->setChecked(state.compress);
    digestInput_->setChecked(state.digestInput);
    // The digest file follows the sub-file digests when they change; its own tick comes after.
    digestSubFiles_->setChecked(state.digestSubFiles);
    // Set after the sub-file digests, whose change ticks this box as well; the other way round, a
    // stored "off" would be overwritten. The combined condition keeps the box unticked when there
    // are no sub-file digests to write.
    writeDigestFile_->setChecked(state.digestSubFiles && state.writeDigestFile);
    email_->setChecked(state.email);
    ftp_->setChecked(state.ftp);
    // The restored number may equal the old one, and a unit set by setChecked emits no clicked, so
    // neither handler can be relied on to take a previous preset away.
    presets_->setCurrentIndex(0);
}

QString SplitPage::InputPath() const { return input_->text(); }
QString SplitPage::OutputDirectory() const { return output_->text(); }
void SplitPage::SetOutputDirectory(const QString& path) {
    output_->setText(path);
    // setText does not emit textEdited, so the choice is recorded here too. Without it the next
    // input would replace the folder just set; an empty path counts as no choice.
    outputChosen_ = !path.isEmpty();
}

void SplitPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The configuration may have been loaded again since the page was last shown.
    const QSignalBlocker quiet(recoveryPercent_);
    // Signals are blocked for this refresh, since valueChanged would write the shown value to the
    // settings, for example 100 over a stored 120.
    recoveryPercent_->setValue(static_cast<int>(std::min<std::uint32_t>(settings_.RecoveryPercent(), 100)));
    input_->setFocus();
}

// Makes sure that the job has the file named in the field before a plan or a run uses it. False
// means that the user has been told why and the focus is back in the field, so callers just
// return.
bool SplitPage::UseTypedInput() {
    const QString path = input_->text().trimmed();
    if (path.isEmpty()) {
        ShowBox(this, Text("Please specify your file."), BoxIcon::Warning);
        input_->setFocus();
        return false;
    }
    const QFileInfo info(path);
    if (!info.isFile()) {
        ShowBox(this, Text("The file does not exist or is not a file:\n") + QDir::toNativeSeparators(path),
                BoxIcon::Warning);
        input_->setFocus();
        return false;
    }
    // ChooseInput wipes the line count and the list, so it is skipped for the file already
    // selected. Otherwise each start would throw away the ticks it is about to read.
    if (info.absoluteFilePath() != selectedInput_) ChooseInput(info.absoluteFilePath());
    return true;
}

// An existing folder passes, something else of that name is refused, and a missing folder is
// created after a question. Answering No returns false without another box, and the run does not
// start.
bool SplitPage::UseTypedOutput() {
    const QString path = output_->text().trimmed();
    if (path.isEmpty()) {
        ShowBox(this, Text("Please specify your output directory."), BoxIcon::Warning);
        output_->setFocus();
        return false;
    }
    const QFileInfo info(path);
    if (info.isDir()) return true;
    if (info.exists()) {
        ShowBox(this, Text("The output directory is not a folder:\n") + QDir::toNativeSeparators(path), BoxIcon::Error);
        output_->setFocus();
        return false;
    }
    const QString question = Text("The output directory does not exist:\n") + QDir::toNativeSeparators(path) +
                             Text("\n\nDo you want to create it?");
    if (ShowBox(this, question, BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes) return false;
    // Made with its missing parents, as mkdir -p would.
    if (!QDir().mkpath(path)) {
        ShowBox(this, Text("The output directory could not be created:\n") + QDir::toNativeSeparators(path),
                BoxIcon::Error);
        return false;
    }
    return true;
}

void SplitPage::OnInputTyped() {
    // A typed or pasted path that names a file is taken at once, so its size shows; anything else
    // is left as it is until it is used.
    const QFileInfo info(input_->text().trimmed());
    // The comparison keeps Enter on an unchanged path from clearing the line count and the rows.
    if (info.isFile() && info.absoluteFilePath() != selectedInput_) ChooseInput(info.absoluteFilePath());
}

// Common end of the drop, the Browse button and a typed path. The line count and the listed
// sub-files describe the previous file, so they go, while the size options stay for the new one.
void SplitPage::ChooseInput(const QString& path) {
    input_->setText(path);
    selectedInput_ = path;
    // Until the user picks an output folder, the sub-files go beside the input.
    if (!outputChosen_) output_->setText(QFileInfo(path).absolutePath());
    const std::uint64_t size = job_.SelectInput(path);
    inputSize_ = size;
    // When the shown size changes, the field's textChanged runs OnPlanInvalidated, which clears
    // the job's plan.
    fileSize_->setText(QString::fromStdU16String(SizeText(static_cast<std::int64_t>(size))));
    lineCount_->clear();
    list_->clear();
    // Has to follow the assignment of inputSize_, because the fit is worked out from the new path
    // and the new size.
    if (fitMail_->isChecked()) ComputeMailFit();
}

// Works out the fit and shows it beside the limit, but opens no box, so it can run on each change
// of the limit. The limit is in units of 1024 bytes: the starting 10240 KB is 10,485,760 bytes. A
// partSize of 0 means that there is no usable size.
MailFitAnswer SplitPage::ComputeMailFit() {
    const std::uint64_t limit = static_cast<std::uint64_t>(mailLimit_->value()) * 1024ULL;
    if (InputPath().isEmpty()) {
        fitMailResult_->clear();
        MailFitAnswer none;
        // Filled in although the label stays empty, since ApplyMailFit shows this text when a size
        // is really needed.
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

// Serves both the tick and a changed limit. While the fit is on, the sub-file size comes from the
// limit, so the number and the units are locked. A plan made for the earlier size is dropped in
// either case.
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

// Returns true and leaves the request alone when the fit is off. When it is on, the mode and size
// are replaced, even if lines are ticked on the page; false means that no size fits and the user
// has seen the reason.
bool SplitPage::ApplyMailFit(SplitRequest& request) {
    if (!fitMail_->isChecked()) return true;
    // Measured again instead of reusing the answer behind the label, since the e-mail settings may
    // have been edited since.
    const MailFitAnswer answer = ComputeMailFit();
    if (answer.partSize == 0) {
        ShowBox(this, answer.error, BoxIcon::Error);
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
    request.filter = Text("All Files (*);;Text File (*.txt);;Data File (*.dat)");
    const QString path = AskForPath(this, request);
    // An empty path means that no file was chosen, and the present input stays.
    if (!path.isEmpty()) ChooseInput(path);
}

void SplitPage::OnBrowseOutput() {
    FileDialogRequest request;
    request.kind = FileDialogKind::Folder;
    request.caption = Text("Select the output directory:");
    request.directory = OutputDirectory();
    const QString path = AskForPath(this, request);
    if (!path.isEmpty()) SetOutputDirectory(path);
}

// The job's plan and the rows go together, because Start matches row i with entry i. Clearing one
// of them alone would pair ticks with the wrong sub-files or leave names on show for a plan that
// is gone.
void SplitPage::OnPlanInvalidated() {
    job_.ClearPlan();
    list_->clear();
}

// Changes the ticks in the list alone; the plan's own selection is brought into line when Start
// copies the ticks over.
void SplitPage::SetAllChecks(bool checked) {
    {
        // One repaint for the whole list instead of one change signal per row (100,000 rows).
        const QSignalBlocker quiet(list_->model());
        for (int row = 0; row < list_->topLevelItemCount(); ++row)
            list_->topLevelItem(row)->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    }
    // With the model's signals blocked the view has not heard of the new ticks, so it is told to
    // repaint.
    list_->viewport()->update();
}

// subFileSize counts lines in one mode and bytes in the other, so it means nothing without the
// mode set beside it. 500 lines gives 500, 64 KB gives 65,536 and 2 MB gives 2,097,152.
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

// Has the job lay out the split without running it, and lists the entries with their ticks. No
// output directory is needed for that. The button is disabled meanwhile, so each way out has to
// enable it again.
void SplitPage::OnShowSubFiles() {
    showSubFiles_->setEnabled(false);
    SplitRequest request;
    if (!UseTypedInput()) {
        showSubFiles_->setEnabled(true);
        return;
    }
    request.inputPath = InputPath();
    request.lineTerminator = settings_.LineTerminator();
    ApplySizeFromPage(request);
    // Follows ApplySizeFromPage because it overwrites the mode and size set there when the fit is
    // on.
    if (!ApplyMailFit(request)) {
        showSubFiles_->setEnabled(true);
        return;
    }
    // A false result does not end the method: entries the job did produce are still listed, and
    // its text is shown after them.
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
    // Handed over in one call, so the view handles a single insertion instead of one for each row.
    list_->addTopLevelItems(rows);
    if (!rows.isEmpty()) {
        list_->setCurrentItem(rows.front());
        rows.front()->setSelected(true);
    }
    showSubFiles_->setEnabled(true);
    // A capped plan would otherwise pass for the whole split.
    if (!complete && !job_.LastErrorText().isEmpty()) ShowBox(this, job_.LastErrorText(), BoxIcon::Information);
}

// Fills in the mode and size for a run, and refuses or questions sizes that will not do. A false
// result needs no further message from the caller.
bool SplitPage::ApplyModeAndSize(StartKind kind, SplitRequest& request) {
    if (kind == StartKind::Count) {
        request.mode = SplitPortMode::CountLines;
        return true;
    }
    // Comes before the checks on the units, since the number they look at is locked and unused
    // while the fit is on.
    if (fitMail_->isChecked()) return ApplyMailFit(request);
    const std::uint64_t number = static_cast<std::uint64_t>(number_->value());
    if (kb_->isChecked()) {
        // The smallest size in kilobytes follows from the job's view size: if that were 65,536
        // bytes, 63 KB (64,512) would be refused and 64 KB accepted.
        if (number * 1024ULL < job_.GetViewSize()) {
            ShowBox(this,
                    QString::asprintf("Size of a Sub-File must not be smaller than %.2f KB.",
                                      static_cast<double>(job_.GetViewSize()) / 1024.0),
                    BoxIcon::Error);
            return false;
        }
    } else if (lines_->isChecked()) {
        // Splitting by lines needs the count that the Check run obtains, so the user is sent there
        // first.
        if (!job_.LineCountKnown()) {
            ShowBox(this, Text("The number of lines in the file is unknown: please click 'Check' first."),
                    BoxIcon::Warning);
            return false;
        }
        // The question is put for 99 lines or fewer, and from 100 on it is skipped. Any answer but
        // Yes stops the run.
        if (number < 100 &&
            ShowBox(this,
                    Text("The number of records per sub-file is very low.\nAre you sure you want to continue "
                         "splitting the file?"),
                    BoxIcon::Question, BoxButtons::YesNo) != BoxAnswer::Yes)
            return false;
    }
    ApplySizeFromPage(request);
    return true;
}

// Reads the page into a request for either kind of run. A Check run asks for no output directory
// and leaves compression, delivery, digests and recovery data off, whatever is ticked.
bool SplitPage::BuildRequest(StartKind kind, SplitRequest& request) {
    // Comes before the output check: taking in a new path may fill the output directory, and it
    // also rewrites the input field that is read below.
    if (!UseTypedInput()) return false;
    if (kind == StartKind::Split && !UseTypedOutput()) return false;
    request.inputPath = InputPath();
    request.outputDirectory = OutputDirectory();
    const bool split = kind == StartKind::Split;
    request.compress = split && compress_->isChecked();
    if (request.compress) {
        // Read from the settings at the start of the run, so a change made on the options since
        // the last run takes effect.
        request.compressionFormat = settings_.CompressionFileFormat();
        request.compressionLevel = settings_.CompressionRatio();
        request.compressionDirectory = settings_.CompressionTempWorkingDirectory();
    }
    request.email = split && email_->isChecked();
    request.ftp = split && ftp_->isChecked();
    request.digestInput = split && digestInput_->isChecked();
    request.digestSubFiles = split && digestSubFiles_->isChecked();
    // Depends on the request's own flag, so there is no digest file without sub-file digests, nor
    // in a Check run.
    request.writeDigestFile = request.digestSubFiles && writeDigestFile_->isChecked();
    request.recoveryPercent = split ? static_cast<std::uint32_t>(recoveryPercent_->value()) : 0;
    request.lineTerminator = settings_.LineTerminator();
    return ApplyModeAndSize(kind, request);
}

// Asks once about the files this split would write over; true means go on, also when there are
// none. If five files exist and two of them are stale, the question names three and
// ReplaceEarlierSubFiles asks about the other two.
bool SplitPage::OverwriteSubFiles(const SplitRequest& request) {
    const QStringList existing = job_.ExistingSubFiles(request);
    if (existing.isEmpty()) return true;
    // The files of an earlier split beyond this one's count have their own question below.
    const QStringList stale = job_.StaleSubFiles(request);
    QStringList overwritten;
    for (const QString& name : existing)
        if (!stale.contains(name)) overwritten.append(name);
    if (overwritten.isEmpty()) return true;
    constexpr qsizetype kShown = 5;
    QString names = overwritten.mid(0, kShown).join(QLatin1Char('\n'));
    // Keeps the box short: of seven names, five are listed, followed by "... and 2 more".
    if (overwritten.size() > kShown) names += QStringLiteral("\n... and %1 more").arg(overwritten.size() - kShown);
    const QString text = QStringLiteral(
                             "The output directory already holds %1 sub-file(s) of this file:\n%2\n\n"
                             "Replace overwrites them; Cancel leaves them as they are.")
                             .arg(overwritten.size())
                             .arg(names);
    return ConfirmOverwrite(this, OverwriteKind::SubFiles, text);
}

// Removes nothing itself. Replace sets replaceStale in the request for the run to act on, and any
// other answer cancels the start with the folder untouched.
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
    if (ShowBox(this, text, BoxIcon::Question, BoxButtons::ReplaceCancel) != BoxAnswer::Replace) return false;
    request.replaceStale = true;
    return true;
}

// Runs a split or a line count from start to end. Whatever can still stop it, from bad input to a
// refused overwrite, is settled before runStarting is called, so a cancelled start leaves no run
// half announced.
void SplitPage::Start(StartKind kind) {
    SplitRequest request;
    if (!BuildRequest(kind, request)) return;
    const bool split = kind == StartKind::Split;

    bool anySelected = false;
    const int rows = list_->topLevelItemCount();
    for (std::size_t i = 0; i < job_.PlanCount(); ++i) {
        const int row = static_cast<int>(i);
        // A plan entry without a row counts as ticked, since there was no box to untick. With
        // three rows and a plan of five, entries 3 and 4 are selected.
        const bool ticked = row >= rows || list_->topLevelItem(row)->checkState(0) == Qt::Checked;
        job_.SetEntrySelected(i, ticked);
        anySelected = anySelected || ticked;
    }
    // An empty plan means that no selection was offered, so the split goes ahead; the message is
    // for a plan with its ticks all taken away. A line count needs no selection.
    if (split && job_.PlanCount() > 0 && !anySelected) {
        ShowBox(this, Text("Please select the sub-file(s) you want to be split and saved to disk."),
                BoxIcon::Information);
        return;
    }

    // Only a split writes sub-files, so a line count skips both questions. This one comes first,
    // and cancelling it means that the one about stale files is not asked.
    if (split && !OverwriteSubFiles(request)) return;
    if (split && !ReplaceEarlierSubFiles(request)) return;

    if (hooks_.runStarting) hooks_.runStarting();
    running_ = true;
    const QString activity =
        split ? Text("Splitting the input file ...") : Text("Checking number of lines in the file ...");
    // Set by the dialog's second callback and read after RunModal, to tell a terminated run from a
    // failed one. Both callbacks refer to locals of this method, so they must not be called after
    // it returns.
    bool terminated = false;
    ProgressDialog progress(
        window(), activity, [this, &request](WorkerLink& link) { job_.RunWorker(request, link); },
        [this, &terminated] {
            job_.ClearLineCount();
            terminated = true;
        });
    if (request.compress || request.email || request.ftp) progress.ExpectDelivery();
    QElapsedTimer clock;
    clock.start();
    const int result = progress.RunModal();
    running_ = false;
    // Boxes at the end of the run are part of it; the notice is for the user elsewhere.
    if (result == QDialog::Accepted && WorthANotice(clock.elapsed() + longJobHead_, window()->isActiveWindow()))
        ShowJobNotice(window(), split ? Text("Split finished") : Text("Line count finished"),
                      QFileInfo(request.inputPath).fileName());
    // A finished count shows its result, and a finished split opens the output folder if that was
    // ticked. A split that fails without being terminated leaves the shown count as it was.
    if (result == QDialog::Accepted) {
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
