#pragma once
// The system clipboard as the digest export sees it. The desktop program implements it over its
// toolkit's clipboard; tests record the calls. The export calls, in order: Open, Empty,
// Allocate, Publish, Close (Close also after a failed Allocate).
#include <cstddef>
#include <string>

namespace qtxfs {

class ClipboardSink {
public:
    virtual ~ClipboardSink() = default;
    // Takes the clipboard for this program; false when it cannot be had.
    virtual bool Open() = 0;
    // Drops whatever the clipboard held.
    virtual void Empty() = 0;
    // Makes room for a text block of `bytes` bytes (UTF-16 text plus its zero terminator);
    // false when the block cannot be had.
    virtual bool Allocate(std::size_t bytes) = 0;
    // Hands the text over as the clipboard's Unicode text; the clipboard owns it from then on.
    virtual void Publish(std::u16string text) = 0;
    virtual void Close() = 0;
};

}  // namespace qtxfs
