#pragma once
// The program's four version texts, made at build time from the CMake project.
#include <QString>

namespace qtxfs::ui {

struct VersionTexts {
    QString productName;
    QString productDescription;
    QString productVersion;  // "Version a.b.c.d"
    QString legalNotice;
};

// Each text at most 127 characters.
const VersionTexts& ProgramVersionTexts();

}  // namespace qtxfs::ui
