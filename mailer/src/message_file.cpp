#include "message_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "base64.h"
#include "body_text.h"
#include "header_field.h"
#include "host_domain.h"
#include "library_state.h"
#include "message_size.h"
#include "mime_boundary.h"
#include "mime_parameter.h"
#include "utf16_path.h"

namespace postlark {
namespace {

constexpr size_t kAttachmentBlock = 57;  // one Base64 line of 76 characters
constexpr size_t kBodyPiece = 2046;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// The message file being written, or only measured. Everything but the delimiter lines goes past
// the watch, which tells whether the text between them happens to contain the boundary.
struct MessageOut {
    std::FILE* file;       // null: the message is only measured
    BoundaryWatch* watch;  // null: a message without parts has no boundary to watch for
    MessageSize* size = nullptr;
    // When measuring: the attachments' sizes, in the order of the request; their files are not read.
    const uint64_t* attachmentSizes = nullptr;
};

// Text that is no delimiter line.
void Write(MessageOut& out, const std::string& text) {
    if (out.watch) out.watch->Feed(text);
    if (out.size) out.size->Feed(text);
    if (out.file) std::fwrite(text.data(), 1, text.size(), out.file);
}

// Text the boundary itself is in.
void WriteUnwatched(MessageOut& out, const std::string& text) {
    if (out.size) out.size->Feed(text);
    if (out.file) std::fwrite(text.data(), 1, text.size(), out.file);
}

// "\n--boundary\n" before a part, or with final "--\n" after the last one.
void WriteDelimiter(MessageOut& out, const std::string& boundary, bool last = false) {
    WriteUnwatched(out, "\n--" + boundary + (last ? "--\n" : "\n"));
}

// Address lists fold after a comma when the line grows long.
std::string ListField(const char* name, const char* const* list) {
    std::string line = std::string(name) + ": " + list[0];
    size_t lineLength = line.size();
    for (size_t i = 1; list[i]; ++i) {
        const size_t length = std::strlen(list[i]);
        line += ',';
        ++lineLength;
        if (lineLength + length > kFoldWidth) {
            line += "\n ";
            lineLength = 1;
        }
        line += list[i];
        lineLength += length;
    }
    return line + "\n";
}

// 0, or -31 recorded with the field's name when the field cannot be written within the limit.
int Append(std::string& out, const std::optional<std::string>& field, const std::string& name) {
    if (!field) return RecordError(PLK_E_FIELD_TOO_LONG, name);
    out += *field;
    return 0;
}

int WriteHeader(MessageOut& out, const MailSendData& data, const std::string& messageIdDomain) {
    std::string fields;
    if (int rc = ComposeHeaderFields(data, fields)) return rc;
    Write(out, fields);
    const std::time_t now = std::time(nullptr);
    Write(out, "Date: " + FormatDate(now) + "\n");
    Write(out, "Message-ID: " + MakeMessageId(now, messageIdDomain) + "\n");
    return 0;
}

// Reads the body through once to learn how it must be labelled and encoded.
bool ProfileBody(std::FILE* body, BodyProfile& profile) {
    char in[kBodyPiece];
    LineEndNormalizer normalizer;
    std::string text;
    size_t n;
    while ((n = std::fread(in, 1, sizeof in, body)) > 0) {
        text.clear();
        normalizer.Feed(std::string_view(in, n), text);
        profile.Feed(text);
    }
    text.clear();
    normalizer.Finish(text);
    profile.Feed(text);
    return !std::ferror(body) && std::fseek(body, 0, SEEK_SET) == 0;
}

// Copies the body with LF line ends, quoted-printable when the profile asks for it.
void CopyBody(std::FILE* body, MessageOut& out, bool quoted) {
    char in[kBodyPiece];
    LineEndNormalizer normalizer;
    QuotedPrintableEncoder encoder;
    std::string text;
    std::string encoded;
    auto put = [&](bool last) {
        if (!quoted) {
            Write(out, text);
            return;
        }
        encoded.clear();
        encoder.Feed(text, encoded);
        if (last) encoder.Finish(encoded);
        Write(out, encoded);
    };
    size_t n;
    while ((n = std::fread(in, 1, sizeof in, body)) > 0) {
        text.clear();
        normalizer.Feed(std::string_view(in, n), text);
        put(false);
    }
    text.clear();
    normalizer.Finish(text);
    put(true);
}

std::string BodyPartHeader(const BodyProfile& profile, bool html) {
    return std::string("Content-Type: ") + (html ? "text/html" : "text/plain") + ";\n\tcharset=\"" + profile.Charset() +
           "\"\nContent-Transfer-Encoding: " + (profile.NeedsEncoding() ? "quoted-printable" : "7bit") + "\n";
}

// A directory opens here but cannot be read; it counts as a file that cannot be opened.
FilePtr OpenForReading(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rbe"));
    struct stat st {};
    if (file && (::fstat(::fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode))) file.reset();
    return file;
}

FilePtr OpenBody(const MailSendData& data) {
    // A call names its own replacement; outside any call the one PLK_SetContentsFilenameU set.
    const CallScope* scope = CallScope::Current();
    const std::u16string& replacement = scope ? scope->BodyReplacement() : ContentsFileName();
    return OpenForReading(replacement.empty() ? std::string(data.BodyFile) : Utf16PathToUtf8(replacement));
}

// "<path>: <reason>", what a caller needs to find the attachment that failed.
int AttachmentFailure(const char* path, int error) {
    return RecordError(PLK_E_ATTACHMENT, std::string(path) + ": " + std::strerror(error));
}

// 0, or -30 when the attachment cannot be opened or read through: a message without an
// attachment, or with a cut one, must not go out as a success.
int WriteAttachment(MessageOut& out, const std::string& boundary, const char* path, size_t index) {
    errno = 0;
    FilePtr in;
    if (!out.attachmentSizes) {
        in = OpenForReading(path);
        if (!in) return AttachmentFailure(path, errno ? errno : EISDIR);
    }
    const std::string name = AttachmentName(path);
    WriteDelimiter(out, boundary);
    Write(out, "Content-Type: application/octet-stream;" + MimeParameter("name", name) +
                   "\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment;" +
                   MimeParameter("filename", name) + "\n\n");
    if (out.attachmentSizes) {
        out.size->FeedBase64(out.attachmentSizes[index]);
        return 0;
    }
    char block[kAttachmentBlock];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, in.get());
        if (n > 0) Write(out, Base64Encode(std::string_view(block, n)) + "\n");
        if (n < sizeof block) break;
    }
    return std::ferror(in.get()) ? AttachmentFailure(path, errno ? errno : EIO) : 0;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

// The files of the sends in progress, where a signal handler can reach them without allocating:
// a slot each, taken and given back with atomic flags (lock-free, so safe in a handler), so that
// sends on several threads never write the same slot.
namespace {

constexpr size_t kActiveSlots = 8;
constexpr size_t kSlotPath = 4096;
struct ActiveSlot {
    char file[kSlotPath];
    char directory[kSlotPath];
    std::atomic<bool> taken{false};  // owned by one TempMessageFile
    std::atomic<bool> live{false};   // paths are complete and the file not yet removed
};
ActiveSlot g_slots[kActiveSlots];
static_assert(std::atomic<bool>::is_always_lock_free);

constexpr char kFileName[] = "/message";

// unlink and rmdir are async-signal-safe: a handler may call this.
void RemoveStaged(const char* file, const char* directory) {
    ::unlink(file);
    ::rmdir(directory);
}

}  // namespace

TempMessageFile::TempMessageFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/sndmXXXXXX";
    path_ = pattern;  // what a failure names
    // mkdtemp makes the directory with mode 0700: no one else can plant or read a name in it.
    if (!::mkdtemp(pattern.data())) return;
    directory_ = pattern;
    path_ = directory_ + kFileName;
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd_ < 0) {
        ::rmdir(directory_.c_str());
        directory_.clear();
        return;
    }
    if (path_.size() >= kSlotPath) return;
    // More sends at once than slots: the extra ones are still deleted here, only not by a handler.
    for (size_t i = 0; i < kActiveSlots; ++i) {
        if (g_slots[i].taken.exchange(true)) continue;
        std::memcpy(g_slots[i].file, path_.c_str(), path_.size() + 1);
        std::memcpy(g_slots[i].directory, directory_.c_str(), directory_.size() + 1);
        g_slots[i].live = true;
        slot_ = static_cast<int>(i);
        return;
    }
}

TempMessageFile::~TempMessageFile() {
    if (slot_ >= 0) {
        g_slots[slot_].live = false;
        g_slots[slot_].taken = false;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        RemoveStaged(path_.c_str(), directory_.c_str());
    }
}

void RemoveActiveMessageFile() {
    for (auto& slot : g_slots) {
        if (slot.live.exchange(false)) RemoveStaged(slot.file, slot.directory);
    }
}

bool IsMultipart(const MailSendData& data) {
    return (data.Flags & PLK_FLAG_HTML_BODY) != 0 || (data.Attachments && data.Attachments[0]);
}

namespace {

// One pass over body and attachments with the given boundary (empty: not a multipart message).
int ComposeOnce(MessageOut& out, const MailSendData& data, const std::string& messageIdDomain,
                const std::string& boundary) {
    FilePtr body = OpenBody(data);
    BodyProfile profile;
    if (!body || !ProfileBody(body.get(), profile)) return RecordError(PLK_E_FILE_OPEN, data.BodyFile);
    if (int rc = WriteHeader(out, data, messageIdDomain)) return rc;
    const bool multipart = !boundary.empty();
    const bool html = (data.Flags & PLK_FLAG_HTML_BODY) != 0;
    if (multipart) {
        WriteUnwatched(out, "Content-Type: multipart/mixed;\n\tboundary=" + QuotedString(boundary) + "\n\n");
        Write(out, "This is a multi-part message in MIME format.\n");
        WriteDelimiter(out, boundary);
        Write(out, BodyPartHeader(profile, html) + "\n");
    } else if (profile.NeedsEncoding()) {
        Write(out, BodyPartHeader(profile, false) + "\n");
    } else {
        Write(out, "\n");
    }
    CopyBody(body.get(), out, profile.NeedsEncoding());
    if (std::ferror(body.get())) return RecordError(PLK_E_FILE_OPEN, data.BodyFile);
    body.reset();
    for (size_t i = 0; data.Attachments && data.Attachments[i]; ++i) {
        if (int rc = WriteAttachment(out, boundary, data.Attachments[i], i)) return rc;
    }
    if (multipart) WriteDelimiter(out, boundary, true);
    return 0;
}

// A boundary met in the text it separates would end a part there (and let the text forge parts
// of its own): the message is then written again with a fresh boundary.
constexpr int kBoundaryTries = 4;

int ComposeInto(std::FILE* file, const MailSendData& data, const std::string& messageIdDomain,
                const BoundaryRandom& random, MessageSize* size) {
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    MessageOut out{file, nullptr, size};
    if (!IsMultipart(data)) return ComposeOnce(out, data, messageIdDomain, {});
    for (int attempt = 0; attempt < kBoundaryTries; ++attempt) {
        const std::optional<std::string> randomPart = random();
        if (!randomPart) return RecordError(PLK_E_FILE_CREATE, "the system's random source failed");
        const std::string boundary = MakeBoundary(data.Boundary ? data.Boundary : "", *randomPart);
        BoundaryWatch watch(boundary);
        out.watch = &watch;
        if (attempt > 0) {
            std::rewind(file);
            if (::ftruncate(::fileno(file), 0) != 0) return RecordError(PLK_E_FILE_CREATE);
            if (size) *size = MessageSize{};
        }
        if (int rc = ComposeOnce(out, data, messageIdDomain, boundary)) return rc;
        if (!watch.Seen()) return 0;
    }
    return RecordError(PLK_E_FILE_CREATE, "every MIME boundary drawn occurs in the message");
}

// Composes into the file and closes it. A full disk must not turn into a cut message reported
// as sent.
int ComposeAndClose(FilePtr out, const std::string& shownPath, const MailSendData& data,
                    const std::string& messageIdDomain, const BoundaryRandom& random, MessageSize* size = nullptr) {
    if (!out) return RecordError(PLK_E_FILE_CREATE, shownPath);
    if (int rc = ComposeInto(out.get(), data, messageIdDomain, random, size)) return rc;
    const bool written = !std::ferror(out.get());
    if (std::fclose(out.release()) != 0 || !written) return RecordError(PLK_E_FILE_CREATE, shownPath);
    return 0;
}

}  // namespace

int ComposeMessage(const std::string& path, const MailSendData& data, const std::string& messageIdDomain,
                   const BoundaryRandom& random) {
    // Never through a link planted at the name.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    FilePtr out(fd >= 0 ? ::fdopen(fd, "w") : nullptr);
    if (fd >= 0 && !out) ::close(fd);
    return ComposeAndClose(std::move(out), path, data, messageIdDomain, random);
}

int ComposeMessage(const TempMessageFile& file, const MailSendData& data, const std::string& messageIdDomain,
                   MessageSize& size) {
    const int fd = file.Created() ? ::dup(file.Fd()) : -1;
    FilePtr out(fd >= 0 ? ::fdopen(fd, "w") : nullptr);
    if (fd >= 0 && !out) ::close(fd);
    size = MessageSize{};
    return ComposeAndClose(std::move(out), file.Path(), data, messageIdDomain, SystemBoundaryRandom, &size);
}

int MeasureMessage(const MailSendData& data, const std::string& messageIdDomain, const uint64_t* attachmentSizes,
                   MessageSize& size) {
    size = MessageSize{};
    MessageOut out{nullptr, nullptr, &size, attachmentSizes};
    if (!IsMultipart(data)) return ComposeOnce(out, data, messageIdDomain, {});
    // Every boundary drawn has the same length, so the first one measures for all.
    const std::optional<std::string> randomPart = SystemBoundaryRandom();
    if (!randomPart) return RecordError(PLK_E_FILE_CREATE, "the system's random source failed");
    return ComposeOnce(out, data, messageIdDomain, MakeBoundary(data.Boundary ? data.Boundary : "", *randomPart));
}

int ComposeHeaderFields(const MailSendData& data, std::string& out) {
    const char* const from = data.ExtendedFrom ? data.ExtendedFrom : data.From;
    if (int rc = Append(out, AddressHeaderField("From", from), "From")) return rc;
    if (int rc = Append(out, HeaderField("From-Addr", data.From), "From-Addr")) return rc;
    if (int rc = Append(out, HeaderField("Subject", data.Subject), "Subject")) return rc;
    const struct {
        const char* name;
        const char* value;
    } addressFields[] = {{"Reply-To", data.ReplyTo}, {"Errors-To", data.ErrorsTo}, {"Sender", data.Sender}};
    for (const auto& field : addressFields) {
        if (!field.value) continue;
        if (int rc = Append(out, AddressHeaderField(field.name, field.value), field.name)) return rc;
    }
    out += ListField("To", data.To);
    for (size_t i = 0; data.Tags && data.Tags[i]; ++i) {
        if (int rc = Append(out, TagField(data.Tags[i]), "Tags " + std::to_string(i + 1))) return rc;
    }
    if (data.Cc && data.Cc[0]) out += ListField("Cc", data.Cc);
    out += "MIME-Version: 1.0\n";
    out += std::string("X-Mailer: ") + kMailer + "\n";
    if (data.AuthType) return Append(out, HeaderField("X-Auth", data.AuthType), "X-Auth");
    return 0;
}

int CheckAttachment(const char* path) {
    // Opened without waiting, so a FIFO without a writer cannot hold the check.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return AttachmentFailure(path, errno);
    struct stat st {};
    const int error = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : 0;
    ::close(fd);
    return error ? AttachmentFailure(path, error) : 0;
}

std::string AttachmentName(const std::string& path) {
    // Only '/' separates directories here: a backslash is part of a file name.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FormatDate(std::time_t now) {
    ::tzset();  // pick up a changed TZ
    std::tm local{};
    ::localtime_r(&now, &local);
    const long offset = local.tm_gmtoff;
    const long magnitude = offset < 0 ? -offset : offset;
    const long hours = magnitude / 3600;
    const long minutes = magnitude / 60 % 60;
    char zone[32];
    std::snprintf(zone, sizeof zone, " %c%02ld%02ld", offset > 0 ? '+' : '-', hours, minutes);
    char text[64];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d", kDays[local.tm_wday % 7], local.tm_mday,
                  kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return std::string(text) + zone;
}

std::string FormatDate() { return FormatDate(std::time(nullptr)); }

}  // namespace postlark
