/*
 * Decides whether a finished job deserves a notice and delivers it by the first way available: an
 * installed handler, the session bus, or an alert on the window. The two steps are separate, so
 * ShowJobNotice does not check duration or focus itself.
 */
#include "ui/common/job_notice.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>
#include <QWidget>

namespace qtxfs::ui {

namespace {

constexpr int kNoticeShownMs = 8000;

JobNoticeHandler& Handler() {
    static JobNoticeHandler handler;
    return handler;
}

// False when no notification service is on the session bus.
bool NotifyOverDBus(const QString& title, const QString& text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString service = QStringLiteral("org.freedesktop.Notifications");
    // The order matters: the interface pointer is tested before it is used to look up the service.
    if (!bus.isConnected() || bus.interface() == nullptr || !bus.interface()->isServiceRegistered(service))
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"),
                                                       service, QStringLiteral("Notify"));
    // D-Bus matches arguments by position and type, hence the unsigned 0u, which asks for a new
    // notification rather than replacing one.
    call << QStringLiteral("QTXFileSplitter") << 0u << QStringLiteral("qtxfilesplitter") << title << text
         << QStringList() << QVariantMap() << kNoticeShownMs;
    // Not waited for: the job's end must not hang on a slow service.
    return bus.send(call);
}

}  // namespace

bool WorthANotice(long long elapsedMs, bool windowActive) {
    // The limit is inclusive: with 10 seconds, 10000 ms qualifies and 9999 does not.
    return !windowActive && elapsedMs >= static_cast<long long>(kLongJobSeconds) * 1000;
}

void ShowJobNotice(QWidget* window, const QString& title, const QString& text) {
    if (Handler()) {
        Handler()(window, title, text);
        return;
    }
    // A true result means only that the message was queued, so a later failure of the service
    // raises no alert.
    if (!NotifyOverDBus(title, text) && window != nullptr) QApplication::alert(window);
}

void SetJobNoticeHandler(JobNoticeHandler handler) { Handler() = std::move(handler); }

}  // namespace qtxfs::ui
