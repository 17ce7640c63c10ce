#pragma once
// A dark desktop colour scheme, as a user of a dark theme has it.
#include <QColor>
#include <QPalette>

namespace qtxfs::ui::test {

inline QPalette DarkScheme() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(35, 35, 35));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(25, 25, 25));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::Button, QColor(45, 45, 45));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Light, QColor(70, 70, 70));
    dark.setColor(QPalette::Mid, QColor(50, 50, 50));
    dark.setColor(QPalette::Dark, QColor(20, 20, 20));
    // A dark scheme brings its own selection colours (these are Breeze Dark's); the light
    // scheme's would tint a dialog's default button with a blue meant for a white window.
    dark.setColor(QPalette::Highlight, QColor(61, 174, 233));
    dark.setColor(QPalette::HighlightedText, QColor(252, 252, 252));
    return dark;
}

}  // namespace qtxfs::ui::test
