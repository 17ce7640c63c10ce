// Keeps every test in this binary away from the user's real configuration directory, however
// the binary is started: a store's default key file lives under XDG_CONFIG_HOME.
#include <cstdlib>
#include <string>

namespace {

const bool kPrivateConfigHome = [] {
    const std::string home = std::string(QTXFS_BINARY_DIR) + "/tests/config/xdg-config";
    return ::setenv("XDG_CONFIG_HOME", home.c_str(), 1) == 0;
}();

}  // namespace
