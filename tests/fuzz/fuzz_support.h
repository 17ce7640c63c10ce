#pragma once
// Shared pieces of the fuzz targets: a check that stops the run with the input kept as a crash,
// and a private scratch directory for the parsers that read files.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qtxfs::fuzz {

// Reports a property of the code under test that did not hold and aborts, so that libFuzzer
// keeps the input like any other crash.
[[noreturn]] void Fail(const char* condition, const char* file, int line);

// A directory of this process under $TMPDIR (or /tmp), made at first use and removed at exit.
const std::filesystem::path& ScratchDirectory();

// Replaces the file's content with the bytes.
void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

}  // namespace qtxfs::fuzz

#define FUZZ_CHECK(condition) ((condition) ? void(0) : ::qtxfs::fuzz::Fail(#condition, __FILE__, __LINE__))
