#pragma once
// A Notifier that remembers the boxes instead of showing them.
#include <string>
#include <vector>

#include "engine/notifier.h"

namespace qtxfs::test {

struct ShownBox {
    std::u16string caption, text;
    BoxIcon icon;
};

class RecordingNotifier : public Notifier {
public:
    void ShowBox(std::u16string_view caption, std::u16string_view text, BoxIcon icon) override {
        boxes.push_back({std::u16string(caption), std::u16string(text), icon});
    }
    std::vector<ShownBox> boxes;
};

}  // namespace qtxfs::test
