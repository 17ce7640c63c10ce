#include "delivery/delivery_record.h"

#include <fcntl.h>

#include <cerrno>
#include <ctime>
#include <fstream>

#include "platform/system_error.h"
#include "platform/text_conversion.h"

namespace qtxfs {
namespace {

constexpr std::string_view kHeading =
    "# qtxfs delivery record: what reached where, one line per file and channel\n"
    "# time\tchannel\tresult\tkind\tfile\tsize\tsha1\ttarget\tattempts\treason\n";

}  // namespace

std::string_view DeliveryChannelWord(DeliveryChannel channel) {
    switch (channel) {
        case DeliveryChannel::Archive: return "archive";
        case DeliveryChannel::Email: return "email";
        case DeliveryChannel::Ftp: return "ftp";
    }
    return "";
}

std::string_view DeliveryStateWord(DeliveryState state) {
    switch (state) {
        case DeliveryState::Delivered: return "delivered";
        case DeliveryState::Failed: return "failed";
        case DeliveryState::Skipped: return "not-sent";
    }
    return "";
}

std::string_view DeliveredFileKindWord(DeliveredFileKind kind) {
    switch (kind) {
        case DeliveredFileKind::SubFile: return "sub-file";
        case DeliveredFileKind::DigestFile: return "digest";
        case DeliveredFileKind::RecoveryFile: return "recovery";
    }
    return "";
}

namespace {

template <typename Enum, std::size_t N>
bool FromWord(std::string_view word, const Enum (&values)[N], std::string_view (*wordOf)(Enum), Enum& out) {
    for (Enum value : values)
        if (wordOf(value) == word) {
            out = value;
            return true;
        }
    return false;
}

std::string Escaped(std::u16string_view text) {
    std::string out;
    for (char c : ToUtf8(text)) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
    return out;
}

bool Unescaped(std::string_view text, std::u16string& out) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\': bytes += '\\'; break;
            case 't': bytes += '\t'; break;
            case 'n': bytes += '\n'; break;
            case 'r': bytes += '\r'; break;
            default: return false;
        }
    }
    out = FromUtf8(bytes);
    return true;
}

bool Number(std::string_view text, std::uint64_t& out) {
    if (text.empty() || text.size() > 19) return false;
    out = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return true;
}

std::u16string TimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return Ascii(text);
}

std::u16string FailedOn(const std::filesystem::path& path, int error) {
    return FromUtf8(path.string()) + u": " + SystemErrorText(error);
}

}  // namespace

std::u16string DeliveryRecordPath(std::u16string_view directory, std::u16string_view inputName) {
    std::u16string path(directory);
    if (!path.empty() && path.back() != u'/') path += u'/';
    return path + std::u16string(inputName) + u".delivery";
}

bool DeliveryRecord::Open(const std::filesystem::path& path, std::u16string& errorText, bool afresh) {
    file_.Close();
    path_ = path;
    // Read as well as written: a line a crash cut short is found and dropped first.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        errorText = FailedOn(path, errno);
        return false;
    }
    file_ = File(fd);
    if ((afresh ? !file_.Truncate(0) : !DropCutLine()) ||
        (file_.Size() == 0 && (!file_.WriteAll(kHeading.data(), kHeading.size()) || !file_.Sync()))) {
        errorText = FailedOn(path, errno);
        file_.Close();
        return false;
    }
    return true;
}

bool DeliveryRecord::DropCutLine() {
    const std::int64_t size = file_.Size();
    if (size < 0) return false;
    // Lines are short: the end of the last complete one is found reading back a block at a time.
    std::uint64_t end = static_cast<std::uint64_t>(size);
    char block[4096];
    while (end > 0) {
        const std::uint64_t start = end > sizeof block ? end - sizeof block : 0;
        const std::size_t length = static_cast<std::size_t>(end - start);
        if (file_.ReadAt(block, length, start) != static_cast<std::int64_t>(length)) return false;
        for (std::size_t i = length; i > 0; --i)
            if (block[i - 1] == '\n') {
                const std::uint64_t kept = start + i;
                return kept == static_cast<std::uint64_t>(size) || (file_.Truncate(kept) && file_.Sync());
            }
        end = start;
    }
    // Not one complete line: not even the heading made it.
    return size == 0 || (file_.Truncate(0) && file_.Sync());
}

std::string DeliveryRecord::LineOf(const DeliveryRecordLine& line) {
    std::string text = Escaped(line.time);
    for (std::string_view word :
         {DeliveryChannelWord(line.channel), DeliveryStateWord(line.state), DeliveredFileKindWord(line.kind)}) {
        text += '\t';
        text += word;
    }
    text += '\t' + Escaped(line.file) + '\t' + std::to_string(line.size) + '\t' + Escaped(line.sha1) + '\t' +
            Escaped(line.target) + '\t' + std::to_string(line.attempts) + '\t' + Escaped(line.reason);
    return text;
}

bool DeliveryRecord::Append(const DeliveryResult& result, std::u16string& errorText) {
    if (!file_.IsOpen()) {
        errorText = u"The delivery record is not open.";
        return false;
    }
    DeliveryRecordLine line;
    line.time = TimeNow();
    line.channel = result.channel;
    line.state = result.state;
    line.kind = result.kind;
    line.file = result.subFile;
    line.size = result.size;
    line.sha1 = result.sha1;
    line.target = !result.target.empty() ? result.target : result.destination;
    line.attempts = result.attempts;
    line.reason = result.reason;
    const std::string text = LineOf(line) + '\n';
    // One write per line: with O_APPEND a line is never interleaved with another writer's.
    if (!file_.WriteAll(text.data(), text.size()) || !file_.Sync()) {
        errorText = FailedOn(path_, errno);
        // A line cut short by the failure stays the last one, where readers expect it.
        file_.Close();
        return false;
    }
    return true;
}

bool ParseDeliveryRecordLine(std::string_view text, DeliveryRecordLine& line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\t') {
            fields.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    if (fields.size() != 10) return false;
    static constexpr DeliveryChannel kChannels[] = {DeliveryChannel::Archive, DeliveryChannel::Email,
                                                    DeliveryChannel::Ftp};
    static constexpr DeliveryState kStates[] = {DeliveryState::Delivered, DeliveryState::Failed,
                                                DeliveryState::Skipped};
    static constexpr DeliveredFileKind kKinds[] = {DeliveredFileKind::SubFile, DeliveredFileKind::DigestFile,
                                                   DeliveredFileKind::RecoveryFile};
    std::uint64_t attempts = 0;
    if (!Unescaped(fields[0], line.time) || !FromWord(fields[1], kChannels, DeliveryChannelWord, line.channel) ||
        !FromWord(fields[2], kStates, DeliveryStateWord, line.state) ||
        !FromWord(fields[3], kKinds, DeliveredFileKindWord, line.kind) || !Unescaped(fields[4], line.file) ||
        line.file.empty() || !Number(fields[5], line.size) || !Unescaped(fields[6], line.sha1) ||
        !Unescaped(fields[7], line.target) || !Number(fields[8], attempts) || attempts > 1000 ||
        !Unescaped(fields[9], line.reason))
        return false;
    line.attempts = static_cast<int>(attempts);
    return true;
}

bool ReadDeliveryRecord(const std::filesystem::path& path, std::vector<DeliveryRecordLine>& lines,
                        std::u16string& errorText) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        errorText = FailedOn(path, errno);
        return false;
    }
    lines.clear();
    std::string text;
    std::uint64_t number = 0;
    while (std::getline(in, text)) {
        ++number;
        if (!text.empty() && text.back() == '\r') text.pop_back();
        if (text.empty() || text.front() == '#') continue;
        DeliveryRecordLine line;
        if (!ParseDeliveryRecordLine(text, line)) {
            // A line cut short by a crash can only be the last one.
            if (in.peek() == std::char_traits<char>::eof() && !in.bad()) break;
            errorText = FromUtf8(path.string()) + u": line " + Ascii(std::to_string(number)) +
                        u" is not a delivery record line.";
            return false;
        }
        lines.push_back(std::move(line));
    }
    if (in.bad()) {
        errorText = FailedOn(path, EIO);
        return false;
    }
    return true;
}

bool RecordShowsDelivered(const std::vector<DeliveryRecordLine>& lines, std::u16string_view file,
                          DeliveryChannel channel) {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it)
        if (it->file == file && it->channel == channel) return it->state == DeliveryState::Delivered;
    return false;
}

}  // namespace qtxfs
