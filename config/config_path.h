#pragma once
// Where the desktop program and qtxfs keep their configuration.
#include <filesystem>
#include <string>

namespace qtxfs {

inline constexpr char kConfigurationFileName[] = "qtxfilesplitter.cfg";
inline constexpr char kPasswordKeyFileName[] = "password.key";

// $XDG_CONFIG_HOME/qtxfilesplitter/qtxfilesplitter.cfg, or ~/.config/... when XDG_CONFIG_HOME is
// unset, empty or relative (as the XDG base directory rules say). Nothing is created here.
std::filesystem::path DefaultConfigurationPath();

// The key file that protects the stored passwords of a configuration file: "password.key"
// in the same directory.
std::filesystem::path PasswordKeyPathFor(const std::filesystem::path& configurationPath);

// Creates the directory a configuration file goes into, and any missing parents, each new one
// with mode 0700. False with errno set on failure.
bool CreateConfigurationDirectory(const std::filesystem::path& configurationPath);

}  // namespace qtxfs
