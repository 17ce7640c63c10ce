#pragma once
// Message boxes a worker shows. The call returns once the user has dismissed the box, so the
// worker waits meanwhile, as a modal box would make it.
#include <string_view>

namespace qtxfs {

enum class BoxIcon { Information, Warning, Error, Question };

class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void ShowBox(std::u16string_view caption, std::u16string_view text, BoxIcon icon) = 0;
};

}  // namespace qtxfs
