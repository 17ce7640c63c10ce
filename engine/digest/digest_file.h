#pragma once
// Digest files in the form `sha1sum -c` reads: one "DIGEST  NAME" line per file, names relative
// to the digest file's own directory. By our convention the first line is the whole file (the
// split's input or the merge's output) and the others are its parts, in order.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qtxfs {

struct DigestFileLine {
    std::u16string name;    // as written in the file: relative to its directory, or absolute
    std::u16string digest;  // 40 hexadecimal digits, upper case once read
};

struct DigestFileContents {
    std::filesystem::path directory;  // the directory names are relative to
    std::vector<DigestFileLine> lines;

    // The file a line names, seen from the current directory.
    std::filesystem::path PathOf(std::size_t index) const;
};

// One line as sha1sum writes it (lower-case digest). A name holding a backslash, line feed or
// carriage return is escaped and the line starts with a backslash, as GNU does.
std::string DigestFileLineText(std::u16string_view digest, std::u16string_view name);
// The same line with the digest's letters as given and a UTF-8 name.
std::string DigestLineText(std::string_view digits, std::string_view utf8Name);

// Reads a digest file. Digests may be in either case; a "*" before the name (binary mode) is
// accepted. On failure returns false with a text naming the file and, for a line that is not a
// digest line, its number.
bool ReadDigestFile(const std::filesystem::path& path, DigestFileContents& contents, std::u16string& errorText);

enum class DigestCheck { Ok, Failed, Missing };
// Hashes the file line index names and compares it with the line's digest; Failed also when
// the file exists but cannot be read.
DigestCheck CheckDigestLine(const DigestFileContents& contents, std::size_t index);
// The name of a line as sha1sum -c shows it: escaped, behind a backslash, when it must be.
std::string DigestLineNameText(std::u16string_view name);

// Writes the lines, names made relative to the file's directory where they lie below it.
// Replaces the file only once it is complete. Lines without a digest are left out.
bool WriteDigestFile(const std::filesystem::path& path, const std::vector<DigestFileLine>& lines,
                     std::u16string& errorText);

}  // namespace qtxfs
