#pragma once
// The pictures compiled into the program, drawn from their SVG sources.
#include <QColor>
#include <QPixmap>
#include <QSize>

namespace qtxfs::ui {

inline constexpr QSize kSplashPictureSize{375, 225};
inline constexpr QSize kAboutBannerSize{398, 66};
// Pixels of this colour in the splash picture are see-through.
inline const QColor kSplashKeyColour{128, 128, 128};

// The splash picture, opaque, with the key colour wherever the artwork is empty. Null on failure.
QPixmap SplashPicture();
// The About banner at the given size. Null on failure.
QPixmap AboutBanner(const QSize& size = kAboutBannerSize);

}  // namespace qtxfs::ui
