#pragma once
// The digest export's clipboard, over the toolkit's clipboard.
#include "engine/clipboard_sink.h"

namespace qtxfs::ui {

class QtClipboardSink : public ClipboardSink {
public:
    bool Open() override;
    void Empty() override;
    bool Allocate(std::size_t bytes) override;
    void Publish(std::u16string text) override;
    void Close() override;

private:
    bool open_ = false;
};

}  // namespace qtxfs::ui
