#pragma once
// A wide-text field of a record. It keeps the whole text it is given: a path, name or message
// cut to a size would name another file or say something else. The capacity is what the
// field's fixed-size counterpart held in earlier file formats; it limits nothing here.
#include <cstddef>
#include <string>
#include <string_view>

namespace qtxfs {

template <std::size_t Capacity>
class BoundedText {
    static_assert(Capacity >= 1);

public:
    BoundedText() = default;
    explicit BoundedText(std::u16string_view text) { Assign(text); }

    void Assign(std::u16string_view text) { text_.assign(text); }
    BoundedText& operator=(std::u16string_view text) {
        Assign(text);
        return *this;
    }
    void Clear() { text_.clear(); }

    bool Empty() const { return text_.empty(); }
    std::size_t Length() const { return text_.size(); }
    std::u16string_view View() const { return text_; }
    const std::u16string& Str() const { return text_; }
    operator std::u16string_view() const { return text_; }

    friend bool operator==(const BoundedText& a, const BoundedText& b) { return a.text_ == b.text_; }
    friend bool operator==(const BoundedText& a, std::u16string_view b) { return a.text_ == b; }

private:
    std::u16string text_;
};

// The field sizes used throughout the records.
using PathText = BoundedText<260>;
using MessageText = BoundedText<1024>;
using DigestTextField = BoundedText<64>;
using SizeTextField = BoundedText<128>;

}  // namespace qtxfs
