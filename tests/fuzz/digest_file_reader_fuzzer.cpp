// Any bytes as a digest file. Reading ends in its lines or an error text; a file that reads has
// one line per line of text that is neither blank nor a comment, and its lines, written again as sha1sum writes them
// (names escaped where they must be), read back to the same names and digests.
#include <string>

#include "engine/digest/digest_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qtxfs;
    const std::string_view text = fuzz::AsText(data, size);
    const auto& dir = fuzz::ScratchDirectory();
    fuzz::WriteBytes(dir / "input.sha1", text);
    DigestFileContents contents;
    std::u16string error;
    if (!ReadDigestFile(dir / "input.sha1", contents, error)) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    // Every line but the blank ones and the comments, each under its own number.
    std::size_t lines = 0, number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? text.size() : end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;
        FUZZ_CHECK(lines < contents.lines.size() && contents.LineNumber(lines) == number);
        ++lines;
    }
    FUZZ_CHECK(contents.lines.size() == lines);

    std::string again;
    for (const auto& line : contents.lines) {
        FUZZ_CHECK(line.digest.size() == 40);
        again += DigestFileLineText(line.digest, line.name);
    }
    fuzz::WriteBytes(dir / "again.sha1", again);
    DigestFileContents reread;
    FUZZ_CHECK(ReadDigestFile(dir / "again.sha1", reread, error));
    FUZZ_CHECK(reread.lines.size() == contents.lines.size());
    for (std::size_t i = 0; i < reread.lines.size(); ++i) {
        FUZZ_CHECK(reread.lines[i].name == contents.lines[i].name);
        FUZZ_CHECK(reread.lines[i].digest == contents.lines[i].digest);
    }
    return 0;
}
