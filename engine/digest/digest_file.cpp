#include "engine/digest/digest_file.h"

#include <cerrno>
#include <new>
#include <system_error>

#include "engine/digest/file_digest.h"
#include "engine/temporary_file.h"
#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {

namespace {

constexpr std::size_t kDigestDigits = 40;

bool NeedsEscape(std::string_view name) { return name.find_first_of("\\\n\r") != std::string_view::npos; }

std::string Escaped(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

bool Unescape(std::string_view name, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            out += name[i];
            continue;
        }
        if (++i == name.size()) return false;
        if (name[i] == '\\')
            out += '\\';
        else if (name[i] == 'n')
            out += '\n';
        else if (name[i] == 'r')
            out += '\r';
        else
            return false;
    }
    return true;
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char Upper(char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; }
char Lower(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

// "DIGEST  NAME" or "DIGEST *NAME", optionally escaped.
bool ParseLine(std::string_view line, DigestFileLine& parsed) {
    const bool escaped = !line.empty() && line.front() == '\\';
    if (escaped) line.remove_prefix(1);
    if (line.size() < kDigestDigits + 3 || line[kDigestDigits] != ' ') return false;
    if (line[kDigestDigits + 1] != ' ' && line[kDigestDigits + 1] != '*') return false;
    std::string digest(line.substr(0, kDigestDigits));
    for (char& c : digest) {
        if (!IsHex(c)) return false;
        c = Upper(c);
    }
    std::string name(line.substr(kDigestDigits + 2));
    if (escaped && !Unescape(line.substr(kDigestDigits + 2), name)) return false;
    if (!IsUtf8(name)) return false;
    parsed.digest = FromUtf8(digest);
    parsed.name = FromUtf8(name);
    return true;
}

std::u16string Named(std::u16string_view before, const std::filesystem::path& path, std::u16string_view after) {
    std::u16string text(before);
    text += FromUtf8(path.string());
    text += after;
    return text;
}

// The name a line gets: relative to the directory when the file lies below it or beside it.
// The last component is kept as named: a link there (the split's input, say) is listed by its
// own name, not by where it points.
std::string RelativeName(const std::filesystem::path& directory, std::u16string_view name) {
    std::error_code error;
    const std::filesystem::path named = ToFsPath(name);
    const std::filesystem::path last = named.filename();
    const bool keepLast = !last.empty() && last != "." && last != "..";
    const std::filesystem::path file =
        keepLast
            ? std::filesystem::weakly_canonical(std::filesystem::absolute(named, error).parent_path(), error) / last
            : std::filesystem::weakly_canonical(named, error);
    if (error || directory.empty()) return ToUtf8(name);
    const std::filesystem::path relative = file.lexically_relative(directory);
    return relative.empty() ? file.string() : relative.string();
}

}  // namespace

std::filesystem::path DigestFileContents::PathOf(std::size_t index) const {
    const std::filesystem::path name = ToFsPath(lines[index].name);
    return name.is_absolute() || directory.empty() ? name : directory / name;
}

std::size_t DigestFileContents::LineNumber(std::size_t index) const {
    return index < lineNumbers.size() ? lineNumbers[index] : index + 1;
}

bool NamesOutside(std::u16string_view name) {
    const std::filesystem::path path = ToFsPath(name);
    if (path.is_absolute()) return true;
    for (const auto& part : path)
        if (part == "..") return true;
    return false;
}

std::string DigestFileLineText(std::u16string_view digest, std::u16string_view name) {
    return DigestLineText(ToUtf8(digest), ToUtf8(name));
}

std::string DigestLineText(std::string_view digits, std::string_view utf8Name) {
    std::string lower(digits);
    for (char& c : lower) c = Lower(c);
    if (!NeedsEscape(utf8Name)) return lower + "  " + std::string(utf8Name) + "\n";
    return "\\" + lower + "  " + Escaped(utf8Name) + "\n";
}

DigestCheck CheckDigestLine(const DigestFileContents& contents, std::size_t index) {
    const std::filesystem::path path = contents.PathOf(index);
    std::u16string digest, error;
    if (!DigestFile(path, digest, error)) return PathExists(path) ? DigestCheck::Failed : DigestCheck::Missing;
    for (char16_t& c : digest) c = c >= u'a' && c <= u'f' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    return digest == contents.lines[index].digest ? DigestCheck::Ok : DigestCheck::Failed;
}

std::string DigestLineNameText(std::u16string_view name) {
    const std::string utf8 = ToUtf8(name);
    return NeedsEscape(utf8) ? "\\" + Escaped(utf8) : utf8;
}

namespace {

std::u16string LineError(const std::filesystem::path& path, std::size_t number, std::u16string_view why) {
    std::u16string text = Named(u"The digest file [", path, u"] has a line that is not a digest line: line ");
    text += FromUtf8(std::to_string(number));
    text += why;
    text += u".";
    return text;
}

// Takes one line without its line end; false with errorText when it is no digest line.
bool TakeLine(std::string_view line, std::size_t number, const std::filesystem::path& path,
              DigestFileContents& contents, std::u16string& errorText) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') return true;
    if (line.find('\0') != std::string_view::npos) {
        errorText = LineError(path, number, u" (it holds a NUL byte)");
        return false;
    }
    DigestFileLine parsed;
    if (!ParseLine(line, parsed)) {
        errorText = LineError(path, number, u"");
        return false;
    }
    contents.lines.push_back(std::move(parsed));
    contents.lineNumbers.push_back(number);
    return true;
}

bool ReadLines(File& file, const std::filesystem::path& path, DigestFileContents& contents, std::u16string& errorText) {
    std::string line;  // the line being gathered; never longer than the limit
    std::size_t number = 1;
    std::uint64_t offset = 0;
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const std::int64_t n = file.ReadAt(buffer.data(), buffer.size(), offset);
        if (n < 0) {
            errorText = FileErrorText(file.LastError(), FromUtf8(path.string()));
            return false;
        }
        if (n == 0) break;
        offset += static_cast<std::uint64_t>(n);
        std::string_view chunk(buffer.data(), static_cast<std::size_t>(n));
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            if (line.size() + piece.size() > kMaxDigestLine) {
                errorText =
                    LineError(path, number, FromUtf8(" (longer than " + std::to_string(kMaxDigestLine) + " bytes)"));
                return false;
            }
            line.append(piece);
            if (end == std::string_view::npos) break;
            if (!TakeLine(line, number, path, contents, errorText)) return false;
            line.clear();
            ++number;
            chunk.remove_prefix(end + 1);
        }
    }
    return line.empty() || TakeLine(line, number, path, contents, errorText);
}

}  // namespace

bool ReadDigestFile(const std::filesystem::path& path, DigestFileContents& contents, std::u16string& errorText) {
    contents = {};
    contents.directory = path.parent_path();
    File file;
    if (!file.Open(path, File::Mode::Read)) {
        errorText = Named(u"Failed to open file [", path, u"] for read.");
        return false;
    }
    // A file of valid lines can still outgrow the memory; that is a refusal, not an abort.
    try {
        if (!ReadLines(file, path, contents, errorText)) {
            contents = {};
            return false;
        }
    } catch (const std::bad_alloc&) {
        contents = {};
        errorText = Named(u"The digest file [", path, u"] lists more files than fit in memory.");
        return false;
    }
    if (contents.lines.empty()) {
        errorText = Named(u"The digest file [", path, u"] lists no file.");
        return false;
    }
    return true;
}

bool WriteDigestFile(const std::filesystem::path& path, const std::vector<DigestFileLine>& lines,
                     std::u16string& errorText) {
    std::error_code error;
    const std::filesystem::path directory = std::filesystem::weakly_canonical(path, error).parent_path();
    std::string text;
    for (const auto& line : lines)
        if (!line.digest.empty())
            text += DigestFileLineText(line.digest,
                                       FromUtf8(RelativeName(error ? std::filesystem::path() : directory, line.name)));
    TemporaryFile file;
    if (!file.Create(path) || !file.Handle().WriteAll(text.data(), text.size()) || !file.Commit(false)) {
        errorText = Named(u"Failed to write the digest file [", path, u"]: ");
        errorText += SystemErrorText();
        return false;
    }
    return true;
}

}  // namespace qtxfs
