#pragma once
// The main window: banner, the three pages in a tab control, Save Configuration and Close, and
// the window menu (Performance Statistics, Always On Top, About). It remembers the last
// session's folders, size, options, window size and page in the settings when it goes.
#include <QWidget>
#include <functional>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;

namespace qtxfs::ui {

class MergePage;
class MergePort;
class ProgressDialog;
class SettingsPort;
class SplitPage;
class SplitPort;

// The dialogs and the Options page come from their own module; each hook may stay empty.
struct MainWindowHooks {
    std::function<void(QWidget* owner)> showAbout;       // window menu: About
    std::function<void(QWidget* owner)> showStatistics;  // window menu: Performance Statistics
    std::function<void(QWidget* owner)> showSplitDigestList;
    std::function<void(QWidget* owner)> showMergeDigestList;
    std::function<void(QWidget* owner)> showEmail;
    std::function<void(QWidget* owner)> showFtp;
    // Which job the statistics report on: the page about to run tells.
    std::function<void()> splitRunStarting;
    std::function<void()> mergeRunStarting;
    // The Options page: made on first use, filled from the settings when its tab is chosen,
    // read back into them when the user leaves it, saves, or the window goes.
    std::function<QWidget*(QWidget* parent)> createOptionsPage;
    std::function<void(QWidget* page)> fillOptionsPage;
    std::function<void(QWidget* page)> readOptionsPage;
};

class MainWindow : public QWidget {
    Q_OBJECT
public:
    MainWindow(SplitPort& split, MergePort& merge, SettingsPort& settings, QString configurationPath,
               MainWindowHooks hooks = {});
    ~MainWindow() override;

    SplitPage* Split() const { return splitPage_; }
    MergePage* Merge() const { return mergePage_; }
    QWidget* Options() const { return optionsPage_; }
    QMenu* WindowMenu() const { return windowMenu_; }
    bool AlwaysOnTop() const { return alwaysOnTop_; }
    // `qtxfilesplitter FILE`: FILE becomes the split page's input.
    void StartWithInput(const QString& path);

    // Skips the closing animation (tests that close the window often).
    void SetClosingAnimation(bool on) { animateClose_ = on; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildWindowMenu();
    void ApplyAlwaysOnTop();
    void OnTabChanged(int index);
    void OnSaveConfiguration();
    void ReadOptionsPage();
    void RestoreLastSplitPaths();
    // The folders, size, options, window size and page of the last session, and back.
    void RestoreLastSession();
    void RememberSession();
    void PlaceMenuButton();
    // The progress dialog of a split or merge that is running, if one is.
    ProgressDialog* RunningJob() const;
    void PlayClosingAnimation();

    SplitPort& split_;
    MergePort& merge_;
    SettingsPort& settings_;
    QString configurationPath_;
    MainWindowHooks hooks_;
    QLabel* banner_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    QWidget* mergeHolder_ = nullptr;
    QWidget* optionsHolder_ = nullptr;
    SplitPage* splitPage_ = nullptr;
    MergePage* mergePage_ = nullptr;
    QWidget* optionsPage_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QAction* alwaysOnTopAction_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    bool alwaysOnTop_ = false;
    bool animateClose_ = true;
    bool closing_ = false;
    QSize sizeBeforeClosing_;
};

}  // namespace qtxfs::ui
