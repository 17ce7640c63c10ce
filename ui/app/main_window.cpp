#include "ui/app/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/app/main_window_controls.h"
#include "ui/common/dialog_look.h"
#include "ui/common/dialog_units.h"
#include "ui/common/layout_controls.h"
#include "ui/common/manual_viewer.h"
#include "ui/common/message_box.h"
#include "ui/common/window_drag.h"
#include "ui/pages/merge_page.h"
#include "ui/pages/settings_port.h"
#include "ui/pages/split_page.h"
#include "ui/progress/progress_dialog.h"

namespace qtxfs::ui {

namespace {

constexpr int kClosingAnimationMs = 250;

QString Text(const char* text) { return QString::fromUtf8(text); }

// A tab's page that is made the first time its tab is chosen.
QWidget* MakeHolder(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QStackedLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    return holder;
}

void Fill(QWidget* holder, QWidget* page) { static_cast<QStackedLayout*>(holder->layout())->addWidget(page); }

// A tab's page scrolls where the window is smaller than the page needs (a large font or 200 %
// on a small screen) instead of squeezing its controls over one another.
QScrollArea* Scrollable(QWidget* page) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
}

}  // namespace

MainWindow::MainWindow(SplitPort& split, MergePort& merge, SettingsPort& settings, QString configurationPath,
                       MainWindowHooks hooks)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      split_(split),
      merge_(merge),
      settings_(settings),
      configurationPath_(std::move(configurationPath)),
      hooks_(std::move(hooks)) {
    setObjectName(ControlId(MainWindowControl::Window).Name());
    setWindowTitle(Text("QTXFileSplitter"));
    ApplyDialogLook(this);
    BuildControls();
    BuildWindowMenu();
    WindowDrag::Install(this, DragFrom::AnySurface);
    alwaysOnTop_ = settings_.WindowAlwaysOnTop();
    ApplyAlwaysOnTop();
    RestoreLastSession();
    FitOnScreen(this);
}

MainWindow::~MainWindow() {
    // The Options page hands its fields to the settings as it goes, before the save at exit.
    ReadOptionsPage();
    RememberSession();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PlaceMenuButton();
}

void MainWindow::PlaceMenuButton() {
    if (!menuButton_ || !banner_) return;
    const QSize size = menuButton_->sizeHint().expandedTo(QSize(28, 24));
    const int margin = std::max(2, (banner_->height() - size.height()) / 2);
    menuButton_->setGeometry(banner_->width() - size.width() - margin, margin, size.width(), size.height());
}

void MainWindow::RestoreLastSession() {
    RestoreLastSplitPaths();
    splitPage_->RestoreState(settings_.LastSplitPage());
    const WindowState window = settings_.LastWindow();
    if (window.width > 0 && window.height > 0) resize(QSize(window.width, window.height).expandedTo(minimumSizeHint()));
    if (window.page > 0 && window.page < tabs_->count()) tabs_->setCurrentIndex(window.page);
}

void MainWindow::RememberSession() {
    settings_.SetLastAccessSplitFilename(splitPage_->InputPath());
    settings_.SetLastAccessSplitDirectory(splitPage_->OutputDirectory());
    settings_.SetLastSplitPage(splitPage_->State());
    // The size of the window as the user left it, not the closing animation's.
    const QSize size = closing_ ? sizeBeforeClosing_ : this->size();
    settings_.SetLastWindow(WindowState{size.width(), size.height(), tabs_->currentIndex()});
}

void MainWindow::BuildControls() {
    using enum MainWindowControl;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 6);

    // The banner's artwork scales with the window's width and keeps its proportions.
    banner_ = new QLabel(this);
    banner_->setObjectName(ControlId(Banner).Name());
    banner_->setScaledContents(true);
    const DialogUnits du(font());
    const QSize bannerSize = du.Size(482, 39);
    banner_->setMinimumHeight(bannerSize.height() / 2);
    banner_->setMaximumHeight(bannerSize.height());
    banner_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    banner_->setFixedHeight(bannerSize.height());
    const QPixmap bannerImage = QIcon(QStringLiteral(":/qtxfs/4101.svg")).pixmap(bannerSize * 2);
    if (bannerImage.isNull())
        ShowBox(this, Text("Failed to load the banner image."), BoxIcon::Error);
    else
        banner_->setPixmap(bannerImage);
    layout->addWidget(banner_);

    tabs_ = new QTabWidget(this);
    tabs_->setObjectName(ControlId(Tabs).Name());
    splitPage_ = new SplitPage(
        nullptr, split_, settings_,
        SplitPage::Hooks{hooks_.showSplitDigestList, hooks_.showEmail, hooks_.showFtp, hooks_.splitRunStarting});
    mergeHolder_ = MakeHolder(nullptr);
    optionsHolder_ = MakeHolder(nullptr);
    QScrollArea* splitArea = Scrollable(splitPage_);
    tabs_->addTab(splitArea, Text("&Split File"));
    tabs_->addTab(Scrollable(mergeHolder_), Text("&Merge File"));
    tabs_->addTab(Scrollable(optionsHolder_), Text("&Options"));
    connect(tabs_, &QTabWidget::currentChanged, this, &MainWindow::OnTabChanged);
    layout->addWidget(tabs_, 1);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* save = MakeButton(this, SaveConfigurationButton, Text("Sa&ve Configuration"));
    connect(save, &QPushButton::clicked, this, &MainWindow::OnSaveConfiguration);
    auto* closeButton = MakeButton(this, CloseButton, Text("C&lose"));
    connect(closeButton, &QPushButton::clicked, this, &QWidget::close);
    row->addWidget(save);
    row->addWidget(closeButton);
    layout->addLayout(row);

    // Ctrl+Q quits from every page; F1 opens the manual.
    auto* quit = new QShortcut(QKeySequence::Quit, this);
    quit->setContext(Qt::WindowShortcut);
    connect(quit, &QShortcut::activated, this, &QWidget::close);
    auto* quitKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quitKey, &QShortcut::activated, this, &QWidget::close);
    auto* help = new QShortcut(QKeySequence::HelpContents, this);
    connect(help, &QShortcut::activated, this, [this] { OpenManual(this); });

    // Today's starting size at 100 %, or what the split page needs in full where that is more;
    // FitOnScreen keeps it within the screen.
    splitArea->setMinimumSize(splitPage_->minimumSizeHint());
    const QSize start = du.Size(491, 328).expandedTo(sizeHint());
    splitArea->setMinimumSize(0, 0);
    resize(start);
}

void MainWindow::BuildWindowMenu() {
    using enum MainWindowControl;
    windowMenu_ = new QMenu(this);
    windowMenu_->setObjectName(QStringLiteral("windowMenu"));
    auto item = [this](MainWindowControl id, const char* text) {
        QAction* action = windowMenu_->addAction(Text(text));
        action->setObjectName(ControlId(id).Name());
        return action;
    };
    windowMenu_->addSeparator();
    connect(item(StatisticsItem, "&Performance Statistics"), &QAction::triggered, this, [this] {
        if (hooks_.showStatistics) hooks_.showStatistics(this);
    });
    windowMenu_->addSeparator();
    alwaysOnTopAction_ = item(AlwaysOnTopItem, "&Always On Top");
    alwaysOnTopAction_->setCheckable(true);
    connect(alwaysOnTopAction_, &QAction::triggered, this, [this] {
        alwaysOnTop_ = !alwaysOnTop_;
        ApplyAlwaysOnTop();
        settings_.SetWindowAlwaysOnTop(alwaysOnTop_);
    });
    windowMenu_->addSeparator();
    connect(item(AboutItem, "&About QTXFileSplitter ..."), &QAction::triggered, this, [this] {
        if (hooks_.showAbout) hooks_.showAbout(this);
    });

    // Reachable from the banner: a menu button at its right end and its context menu.
    auto* menuButton = new QToolButton(banner_);
    menuButton->setObjectName(ControlId(WindowMenuButton).Name());
    menuButton->setText(QStringLiteral("\u2630"));
    menuButton->setToolTip(Text("Window menu (F10)"));
    menuButton->setAccessibleName(Text("Window menu"));
    menuButton->setFocusPolicy(Qt::StrongFocus);
    menuButton->installEventFilter(this);
    menuButton_ = menuButton;
    // A dark plate keeps the white glyph readable on the banner's light end.
    // The plate takes the palette's button colours, so the glyph keeps its contrast on light and
    // dark desktops alike, over whatever part of the banner lies behind it.
    menuButton->setAutoFillBackground(true);
    menuButton->setBackgroundRole(QPalette::Button);
    menuButton->setForegroundRole(QPalette::ButtonText);
    QFont glyph = menuButton->font();
    glyph.setPointSizeF(glyph.pointSizeF() * 1.4);
    menuButton->setFont(glyph);
    menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
    menuButton->setMenu(windowMenu_);
    menuButton->setPopupMode(QToolButton::InstantPopup);
    PlaceMenuButton();
    // From the keyboard: F10 or the menu key anywhere in the window.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
        auto* shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, menuButton, &QToolButton::showMenu);
    }
    banner_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(banner_, &QLabel::customContextMenuRequested, this,
            [this](const QPoint& at) { windowMenu_->popup(banner_->mapToGlobal(at)); });
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The menu button opens its menu with Enter and Return as well as Space.
    if (watched == menuButton_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            menuButton_->showMenu();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void MainWindow::StartWithInput(const QString& path) {
    const QFileInfo info(path);
    if (!info.isFile()) {
        ShowBox(this,
                Text("The file given on the command line does not exist or is not a file:\n") +
                    QDir::toNativeSeparators(path),
                BoxIcon::Warning);
        return;
    }
    tabs_->setCurrentIndex(0);
    splitPage_->ChooseInput(info.absoluteFilePath());
}

void MainWindow::ApplyAlwaysOnTop() {
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, alwaysOnTop_);
    if (visible) show();  // changing the flag hides the window; the position stays
    alwaysOnTopAction_->setChecked(alwaysOnTop_);
}

void MainWindow::RestoreLastSplitPaths() {
    const QString directory = settings_.LastAccessSplitDirectory();
    if (!directory.isEmpty() && QFileInfo::exists(directory)) splitPage_->SetOutputDirectory(directory);
    const QString input = settings_.LastAccessSplitFilename();
    if (!input.isEmpty() && QFileInfo::exists(input)) splitPage_->ChooseInput(input);
}

void MainWindow::ReadOptionsPage() {
    if (optionsPage_ && hooks_.readOptionsPage) hooks_.readOptionsPage(optionsPage_);
}

void MainWindow::OnTabChanged(int index) {
    if (index == 1) {
        if (!mergePage_) {
            mergePage_ =
                new MergePage(nullptr, merge_, MergePage::Hooks{hooks_.showMergeDigestList, hooks_.mergeRunStarting});
            Fill(mergeHolder_, mergePage_);
        }
        ReadOptionsPage();
    } else if (index == 2) {
        if (!optionsPage_ && hooks_.createOptionsPage) {
            optionsPage_ = hooks_.createOptionsPage(nullptr);
            if (optionsPage_) Fill(optionsHolder_, optionsPage_);
        }
        if (optionsPage_ && hooks_.fillOptionsPage) hooks_.fillOptionsPage(optionsPage_);
    } else {
        ReadOptionsPage();
    }
    // A hidden page is also disabled.
    splitPage_->setEnabled(index == 0);
    if (mergePage_) mergePage_->setEnabled(index == 1);
    if (optionsPage_) optionsPage_->setEnabled(index == 2);
}

void MainWindow::OnSaveConfiguration() {
    ReadOptionsPage();
    settings_.SetLastAccessSplitFilename(splitPage_->InputPath());
    settings_.SetLastAccessSplitDirectory(splitPage_->OutputDirectory());
    if (settings_.Save(configurationPath_))
        ShowBox(this, Text("Configuration has been saved successfully."), BoxIcon::Information);
    else {
        ShowBox(this, Text("Failed to save configuration."), BoxIcon::Error);
        ShowBox(this, settings_.LastErrorText(), BoxIcon::Error);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    // Only a running job is worth a question: it is stopped on the way out.
    if (ProgressDialog* running = RunningJob()) {
        if (ShowBox(this, Text("A job is running.\nAre you sure you want to exit?"), BoxIcon::Question,
                    BoxButtons::YesNo) != BoxAnswer::Yes) {
            event->ignore();
            return;
        }
        // The job's dialog stops it as its Terminate button would; the window follows when it ends.
        event->ignore();
        connect(running, &QDialog::finished, this, &QWidget::close, Qt::QueuedConnection);
        running->close();
        return;
    }
    sizeBeforeClosing_ = size();
    closing_ = true;
    if (!animateClose_) {
        event->accept();
        return;
    }
    // The window closes for good when the animation ends.
    event->ignore();
    PlayClosingAnimation();
}

ProgressDialog* MainWindow::RunningJob() const {
    for (ProgressDialog* dialog : findChildren<ProgressDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

void MainWindow::PlayClosingAnimation() {
    // The window shrinks towards the screen's bottom-right corner, as a minimised caption would.
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    auto* animation = new QPropertyAnimation(this, "geometry", this);
    animation->setDuration(kClosingAnimationMs);
    animation->setStartValue(geometry());
    animation->setEndValue(QRect(area.right(), area.bottom(), 1, 1));
    animation->setEasingCurve(QEasingCurve::InQuad);
    connect(animation, &QPropertyAnimation::finished, this, &QWidget::close);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace qtxfs::ui
