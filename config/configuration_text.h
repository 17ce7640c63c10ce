#pragma once
// The configuration file's text, line by line, as the writer stores it (before UTF-16 encoding).
#include <string>

namespace qtxfs {

class Settings;

// The XML declaration, the root element with one TAB-indented line per key in file order,
// every line ending in CR LF.
std::u16string ConfigurationText(const Settings& settings);

}  // namespace qtxfs
