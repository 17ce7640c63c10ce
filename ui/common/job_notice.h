#pragma once
// A desktop notification when a long job ends while the user is elsewhere: after a split or
// merge that ran a while, the user has usually turned to another window.
#include <QString>
#include <functional>

class QWidget;

namespace qtxfs::ui {

// Jobs that ran at least this long are worth a notice.
inline constexpr int kLongJobSeconds = 10;

// True when a job that ran that long should be announced: long enough, and the window the
// user would otherwise see it in is not the active one.
bool WorthANotice(long long elapsedMs, bool windowActive);

// Tells the desktop (org.freedesktop.Notifications over D-Bus; where no notification service
// answers, the window asks for attention in the task bar instead).
void ShowJobNotice(QWidget* window, const QString& title, const QString& text);

using JobNoticeHandler = std::function<void(QWidget* window, const QString& title, const QString& text)>;
// Replaces the desktop (tests); an empty handler restores it.
void SetJobNoticeHandler(JobNoticeHandler handler);

}  // namespace qtxfs::ui
