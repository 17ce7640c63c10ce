#pragma once
// The fixture of the dialog tests over real Settings: a temporary profile directory holding the
// configuration file and the password key.
#include <filesystem>

#include "config/settings.h"
#include "dialog_test_support.h"
#include "tests/support/test_support.h"

namespace qtxfs::ui::test {

class SettingsFixture : public DialogTest {
protected:
    qtxfs::test::TempDir dir;
    Settings settings;
    std::filesystem::path config = dir / "qtxfilesplitter.cfg";
    void SetUp() override { settings.BindPasswordKeyFile(dir / "password.key"); }
};

}  // namespace qtxfs::ui::test
