#pragma once
// SHA-1 of a whole file read in one sequential pass.
#include <filesystem>
#include <string>

namespace qtxfs {

// On success returns true and the digest text; on failure false and FileErrorText naming path.
bool DigestFile(const std::filesystem::path& path, std::u16string& digestText, std::u16string& errorText);

}  // namespace qtxfs
