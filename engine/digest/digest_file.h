#pragma once
// Digest files in the form `sha1sum -c` reads: one "DIGEST  NAME" line per file, names relative
// to the digest file's own directory. A split writes the whole file (its input) first and then
// the parts in order; readers find the whole-file line by its name, never by its place, since
// `qtxfs sha1 parts/*` makes digest files of parts alone.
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
    // Where each line stands in the file (from 1; blank and comment lines count); empty for
    // contents made in memory, whose lines are then numbered in order.
    std::vector<std::size_t> lineNumbers;

    // The file a line names, seen from the current directory.
    std::filesystem::path PathOf(std::size_t index) const;
    std::size_t LineNumber(std::size_t index) const;
};

// A name that leads out of the digest file's directory: absolute, or with a ".." component.
bool NamesOutside(std::u16string_view name);

// One line as sha1sum writes it (lower-case digest). A name holding a backslash, line feed or
// carriage return is escaped and the line starts with a backslash, as GNU does.
std::string DigestFileLineText(std::u16string_view digest, std::u16string_view name);
// The same line with a UTF-8 name; the digest in lower case whatever case it is given in, as
// sha1sum prints it.
std::string DigestLineText(std::string_view digits, std::string_view utf8Name);

// Reads a digest file line by line, as sha1sum -c does: digests in either case, a "*" before
// the name (binary mode), CR LF line ends, blank lines and lines starting with "#" are
// accepted. On failure returns false with a text naming the file and, for a line that is not a
// digest line (one holding a NUL byte, or longer than kMaxDigestLine bytes), its number.
inline constexpr std::size_t kMaxDigestLine = 64 * 1024;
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
