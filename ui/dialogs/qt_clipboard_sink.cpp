#include "ui/dialogs/qt_clipboard_sink.h"

#include <QClipboard>
#include <QGuiApplication>
#include <new>

namespace qtxfs::ui {

namespace {
QClipboard* Clipboard() { return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr; }
}  // namespace

bool QtClipboardSink::Open() {
    open_ = Clipboard() != nullptr;
    return open_;
}

void QtClipboardSink::Empty() {
    if (open_) Clipboard()->clear();
}

bool QtClipboardSink::Allocate(std::size_t bytes) {
    // The toolkit copies the text itself; what can fail is room for a text of this size.
    try {
        std::u16string room;
        room.reserve(bytes / sizeof(char16_t));
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

void QtClipboardSink::Publish(std::u16string text) {
    if (!open_) return;
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    Clipboard()->setText(QString::fromStdU16String(text));
}

void QtClipboardSink::Close() { open_ = false; }

}  // namespace qtxfs::ui
