#pragma once
// The borderless picture shown before the main window, with one colour see-through.
#include <QColor>
#include <QPixmap>
#include <memory>

class QWidget;

namespace GraphicUserInterface {

class CSplash {
public:
    // An invalid colour means nothing is see-through.
    CSplash(const QPixmap& picture, const QColor& transparentColour);
    virtual ~CSplash();
    CSplash(const CSplash&) = delete;
    CSplash& operator=(const CSplash&) = delete;

    void Show();
    void Hide();

    // The splash window while it is shown, for tests and screenshots; otherwise null.
    QWidget* Window() const { return window_.get(); }
    int Width() const { return width_; }
    int Height() const { return height_; }

private:
    std::unique_ptr<QWidget> window_;
    QColor transparentColour_;
    QPixmap picture_;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace GraphicUserInterface

namespace qtxfs::ui {

// Shows the program's splash picture centred on the screen for the given time, then closes it.
// Paints are still served meanwhile; the user's input is not.
void ShowSplashScreen(int milliseconds = 888);

}  // namespace qtxfs::ui
