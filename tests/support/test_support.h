#pragma once
// Small helpers shared by the tests: a temporary directory, file writers and a command runner.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qtxfs::test {

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& Path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
// A sparse file of the given size whose only data are the given bytes at the given offset.
void WriteSparseFile(const std::filesystem::path& path, std::uint64_t size, std::uint64_t dataOffset = 0,
                     const std::string& data = {});
// Free bytes on the file system holding the path.
std::uint64_t FreeDiskSpace(const std::filesystem::path& path);

struct CommandResult {
    int exitCode = -1;  // the exit status, or 128 + signal
    std::string out;
    std::string err;
};
// Runs a shell command line (sh -c) and captures its output; stdin is /dev/null.
CommandResult RunCommand(const std::string& commandLine);
// Quotes a word for sh.
std::string ShellQuote(const std::string& word);
// sha1sum's output ("digest  name" lines) with the lower-case digests raised to our upper case;
// the names are left as they are.
std::string UpperDigests(std::string sha1sumLines);

// Paths of the built programs.
std::string QtxfsProgram();

}  // namespace qtxfs::test
