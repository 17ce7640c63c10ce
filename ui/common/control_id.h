#pragma once
// A control's number as one of its window's control enums gives it; the number as text is the
// control's objectName, which is how the tests find it.
#include <QString>
#include <type_traits>

namespace qtxfs::ui {

class ControlId {
public:
    // Implicit from a window's control enum on purpose; a bare number does not convert, so every
    // control is named where it is placed or looked up.
    template <typename Enum>
    requires std::is_enum_v<Enum>
    constexpr ControlId(Enum id) : number_(static_cast<int>(id)) {}

    constexpr int Number() const { return number_; }
    QString Name() const { return QString::number(number_); }

private:
    int number_;
};

}  // namespace qtxfs::ui
