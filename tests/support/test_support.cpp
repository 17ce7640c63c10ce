/*
 * Gives tests a scratch directory, whole-file reading and writing, and a runner for shell
 * commands. RunCommand builds on the others: it sends the command's output to files in its own
 * TempDir, with their paths quoted by ShellQuote, and reads them back before the directory is
 * removed. TempDir and WriteFile throw when they fail, while ReadFile gives an empty string for a
 * file it cannot open and FreeDiskSpace gives 0.
 */
#include "tests/support/test_support.h"

#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qtxfs::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/qtxfs-test-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(path_, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteSparseFile(const std::filesystem::path& path, std::uint64_t size, std::uint64_t dataOffset,
                     const std::string& data) {
    WriteFile(path, "");
    std::filesystem::resize_file(path, size);
    if (!data.empty()) {
        // Opening with in as well as out keeps the existing file; out alone would truncate it and
        // lose the size just set.
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(static_cast<std::streamoff>(dataOffset));
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
    }
}

std::uint64_t FreeDiskSpace(const std::filesystem::path& path) {
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0) return 0;
    return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::string ShellQuote(const std::string& word) {
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and opens
    // it again: it's becomes 'it'\''s'.
    for (char c : word) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string UpperDigests(std::string lines) {
    for (std::size_t at = 0; at < lines.size();) {
        for (std::size_t i = at; i < at + 40 && i < lines.size(); ++i)
            lines[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(lines[i])));
        const std::size_t nl = lines.find('\n', at);
        at = nl == std::string::npos ? lines.size() : nl + 1;
    }
    return lines;
}

CommandResult RunCommand(const std::string& commandLine) {
    TempDir dir;
    const auto outPath = dir / "out";
    const auto errPath = dir / "err";
    // The parentheses make the redirections cover the whole line, so "a; b" has both outputs
    // captured.
    const std::string full = "( " + commandLine + " ) </dev/null >" + ShellQuote(outPath) + " 2>" + ShellQuote(errPath);
    CommandResult result;
    const int status = std::system(full.c_str());
    if (status != -1 && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    else if (status != -1 && WIFSIGNALED(status))
        result.exitCode = 128 + WTERMSIG(status);
    result.out = ReadFile(outPath);
    result.err = ReadFile(errPath);
    return result;
}

std::string QtxfsProgram() { return std::string(QTXFS_BINARY_DIR) + "/cli/qtxfs"; }

}  // namespace qtxfs::test
