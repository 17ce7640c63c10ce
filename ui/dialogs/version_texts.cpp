/*
 * Provides the build's version texts, each cut to a fixed length.
 */
#include "ui/dialogs/version_texts.h"

#include "qtxfs_version_info.h"

namespace qtxfs::ui {

namespace {
constexpr int kMaxLength = 127;
QString Cut(const char* text) { return QString::fromUtf8(text).left(kMaxLength); }
}  // namespace

// The texts are built on the first call, and the returned reference stays good afterwards.
const VersionTexts& ProgramVersionTexts() {
    static const VersionTexts texts{Cut(QTXFS_PRODUCT_NAME), Cut(QTXFS_PRODUCT_DESCRIPTION), Cut(QTXFS_PRODUCT_VERSION),
                                    Cut(QTXFS_LEGAL_NOTICE)};
    return texts;
}

}  // namespace qtxfs::ui
