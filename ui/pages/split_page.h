#pragma once
// The Split page: input, output directory, sub-file size, the optional plan with its check boxes,
// the per-sub-file options, and Check / Split File through the progress dialog.
#include <QWidget>
#include <functional>
#include "ui/pages/settings_port.h"
#include "ui/pages/split_port.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace qtxfs::ui {

class SettingsPort;

class SplitPage : public QWidget {
    Q_OBJECT
public:
    // Dialogs opened from the page's buttons; each may be left empty until it exists.
    struct Hooks {
        std::function<void(QWidget* owner)> showDigestList;  // Show SHA-1 Values
        std::function<void(QWidget* owner)> showEmail;       // Recipients, Subject, ...
        std::function<void(QWidget* owner)> showFtp;         // FTP Remote Server
        std::function<void()> runStarting;                   // a count or split is about to run
    };

    SplitPage(QWidget* parent, SplitPort& job, SettingsPort& settings, Hooks hooks = {});

    QString InputPath() const;
    QString OutputDirectory() const;
    // The main window restores the last input and directory through these.
    void SetOutputDirectory(const QString& path);
    void ChooseInput(const QString& path);
    // The size, unit and option ticks, remembered between runs of the program.
    SplitPageState State() const;
    void RestoreState(const SplitPageState& state);
    // A count or split is running (its progress dialog is open).
    bool Running() const { return running_; }
    // Counts every run as that much longer (tests of the notice after a long job).
    void SetLongJobHead(long long ms) { longJobHead_ = ms; }

protected:
    void showEvent(QShowEvent* event) override;
    // A file dropped on the page becomes the input, as if chosen with "...".
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    enum class StartKind { Count, Split };

    void BuildControls();
    void OnBrowseInput();
    void OnBrowseOutput();
    void OnInputTyped();
    void OnPresetChosen(int index);
    // The typed input and output, checked as they are used: false (after telling the user why)
    // when there is no such file, or no output folder and the user would not have it made.
    bool UseTypedInput();
    bool UseTypedOutput();
    // Sub-files of the same name in the output directory: asks before overwriting; true to go on.
    bool OverwriteSubFiles(const SplitRequest& request);
    void OnPlanInvalidated();
    void OnShowSubFiles();
    void SetAllChecks(bool checked);
    void Start(StartKind kind);
    // The page's fields as a request; false (after telling the user why) when they do not make one.
    bool BuildRequest(StartKind kind, SplitRequest& request);
    bool ApplyModeAndSize(StartKind kind, SplitRequest& request);
    // Numbered files of an earlier split in the way: asks Replace / Cancel; true to go on.
    bool ReplaceEarlierSubFiles(SplitRequest& request);
    // The mode and size the number and unit show, unchecked.
    void ApplySizeFromPage(SplitRequest& request) const;
    // With "Fit e-mail size limit" ticked, the size from the e-mail settings; false (after telling
    // the user why) when there is none. True without touching the request when it is not ticked.
    bool ApplyMailFit(SplitRequest& request);
    // Asks the settings for the fitted size and shows it beside the limit; the answer's error
    // when there is none.
    MailFitAnswer ComputeMailFit();
    void OnFitMailChanged();

    SplitPort& job_;
    SettingsPort& settings_;
    Hooks hooks_;
    QLineEdit* input_ = nullptr;
    QLineEdit* output_ = nullptr;
    QLineEdit* fileSize_ = nullptr;
    QLineEdit* lineCount_ = nullptr;
    QSpinBox* number_ = nullptr;
    QRadioButton* kb_ = nullptr;
    QRadioButton* mb_ = nullptr;
    QRadioButton* lines_ = nullptr;
    QCheckBox* fitMail_ = nullptr;
    QSpinBox* mailLimit_ = nullptr;
    QLabel* fitMailResult_ = nullptr;
    std::uint64_t inputSize_ = 0;
    QTreeWidget* list_ = nullptr;
    QPushButton* showSubFiles_ = nullptr;
    QCheckBox* openOutput_ = nullptr;
    QCheckBox* compress_ = nullptr;
    QCheckBox* digestInput_ = nullptr;
    QCheckBox* digestSubFiles_ = nullptr;
    QCheckBox* writeDigestFile_ = nullptr;
    QCheckBox* email_ = nullptr;
    QCheckBox* ftp_ = nullptr;
    QSpinBox* recoveryPercent_ = nullptr;
    QComboBox* presets_ = nullptr;
    QPushButton* splitButton_ = nullptr;
    QString selectedInput_;      // the input the job last took
    bool outputChosen_ = false;  // the user picked or typed the output folder
    bool fillingPreset_ = false;
    bool running_ = false;
    long long longJobHead_ = 0;
};

}  // namespace qtxfs::ui
