#include "message_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "base64.h"
#include "library_state.h"
#include "utf16_path.h"

namespace postlark {
namespace {

constexpr size_t kAttachmentBlock = 60;  // one Base64 line of 80 characters
constexpr size_t kNamePartLimit = 255;

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

void Write(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

void WriteList(std::FILE* out, const char* name, const char* const* list) {
    std::string line = std::string(name) + ": " + list[0];
    for (size_t i = 1; list[i]; ++i) line += std::string(",") + list[i];
    Write(out, line + "\n");
}

void WriteHeader(std::FILE* out, const MailSendData& data) {
    Write(out, std::string("From: ") + (data.ExtendedFrom ? data.ExtendedFrom : data.From) + "\n");
    Write(out, std::string("From-Addr: ") + data.From + "\n");
    Write(out, std::string("Subject: ") + data.Subject + "\n");
    if (data.ReplyTo) Write(out, std::string("Reply-To: ") + data.ReplyTo + "\n");
    if (data.ErrorsTo) Write(out, std::string("Errors-To: ") + data.ErrorsTo + "\n");
    if (data.Sender) Write(out, std::string("Sender: ") + data.Sender + "\n");
    WriteList(out, "To", data.To);
    for (size_t i = 0; data.Tags && data.Tags[i]; ++i) Write(out, std::string(data.Tags[i]) + "\n");
    if (data.Cc && data.Cc[0]) WriteList(out, "Cc", data.Cc);
    Write(out, "MIME-Version: 1.0\n");
    Write(out, std::string("X-Mailer: ") + kMailer + "\n");
    if (data.AuthType) Write(out, std::string("X-Auth: ") + data.AuthType + "\n");
    Write(out, "Date: " + FormatDate() + "\n");
}

std::string Boundary(const MailSendData& data) { return data.Boundary ? data.Boundary : ""; }

// Copies the body as text: CR LF line ends become LF, as the message file holds LF lines.
void CopyBody(std::FILE* body, std::FILE* out) {
    char in[2046];
    std::string piece;
    bool pendingCr = false;
    size_t n;
    while ((n = std::fread(in, 1, sizeof in, body)) > 0) {
        piece.clear();
        for (size_t i = 0; i < n; ++i) {
            if (pendingCr) {
                pendingCr = false;
                if (in[i] != '\n') piece += '\r';
            }
            if (in[i] == '\r') pendingCr = true;
            else piece += in[i];
        }
        Write(out, piece);
    }
    if (pendingCr) Write(out, "\r");
}

// A directory opens here but cannot be read; it counts as a file that cannot be opened.
FilePtr OpenForReading(const std::string& path) {
    FilePtr file(std::fopen(path.c_str(), "rbe"));
    struct stat st {};
    if (file && (::fstat(::fileno(file.get()), &st) != 0 || S_ISDIR(st.st_mode))) file.reset();
    return file;
}

FilePtr OpenBody(const MailSendData& data) {
    const std::u16string& replacement = ContentsFileName();
    return OpenForReading(replacement.empty() ? std::string(data.BodyFile) : Utf16PathToUtf8(replacement));
}

// 0, or -5 when the attachment opened but could not be read through: a message with a cut
// attachment must not go out as a success.
int WriteAttachment(std::FILE* out, const std::string& boundary, const char* path) {
    FilePtr in = OpenForReading(path);
    if (!in) return 0;  // a missing attachment is left out; the message still goes
    const std::string name = AttachmentName(path);
    Write(out, "\n--" + boundary + "\nContent-Type: application/octet-stream;\n\tname=\"" + name +
                   "\"\nContent-Transfer-Encoding: base64\nContent-Disposition: attachment;\n\tfilename=\"" + name +
                   "\"\n\n");
    char block[kAttachmentBlock];
    for (;;) {
        const size_t n = std::fread(block, 1, sizeof block, in.get());
        if (n > 0) Write(out, Base64Encode(std::string_view(block, n)) + "\n");
        if (n < sizeof block) break;
    }
    return std::ferror(in.get()) ? RecordError(PLK_E_FILE_OPEN, path) : 0;
}

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

TempMessageFile::TempMessageFile() {
    const char* dir = std::getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/sndmXXXXXX";
    const int fd = ::mkstemp(pattern.data());
    path_ = pattern;
    if (fd >= 0) {
        ::close(fd);
        created_ = true;
    }
}

TempMessageFile::~TempMessageFile() {
    if (created_) ::unlink(path_.c_str());
}

bool IsMultipart(const MailSendData& data) {
    return (data.Flags & PLK_FLAG_HTML_BODY) != 0 || (data.Attachments && data.Attachments[0]);
}

int ComposeMessage(const std::string& path, const MailSendData& data) {
    FilePtr out(std::fopen(path.c_str(), "we"));
    if (!out) return RecordError(PLK_E_FILE_CREATE, path);
    std::setvbuf(out.get(), nullptr, _IOFBF, 1 << 16);
    WriteHeader(out.get(), data);
    const bool multipart = IsMultipart(data);
    const std::string boundary = Boundary(data);
    if (multipart) {
        Write(out.get(), "Content-Type: multipart/mixed;\n\tboundary=\"" + boundary + "\"\n\n");
        Write(out.get(), "This is a multi-part message in MIME format.\n\n--" + boundary + "\nContent-Type: " +
                             ((data.Flags & PLK_FLAG_HTML_BODY) ? "text/html" : "text/plain") +
                             ";\n\tcharset=\"iso-8859-1\"\nContent-Transfer-Encoding: 7bit\n\n");
    } else {
        Write(out.get(), "\n");
    }
    FilePtr body = OpenBody(data);
    if (!body) return RecordError(PLK_E_FILE_OPEN, data.BodyFile);
    CopyBody(body.get(), out.get());
    if (std::ferror(body.get())) return RecordError(PLK_E_FILE_OPEN, data.BodyFile);
    body.reset();
    for (size_t i = 0; data.Attachments && data.Attachments[i]; ++i) {
        if (int rc = WriteAttachment(out.get(), boundary, data.Attachments[i])) return rc;
    }
    if (multipart) Write(out.get(), "\n--" + boundary + "--\n");
    // A full disk must not turn into a cut message reported as sent.
    const bool written = !std::ferror(out.get());
    if (std::fclose(out.release()) != 0 || !written) return RecordError(PLK_E_FILE_CREATE, path);
    return 0;
}

std::string AttachmentName(const std::string& path) {
    size_t start = path.find_last_of("/\\");
    start = start == std::string::npos ? 0 : start + 1;
    if (start == 0 && path.size() >= 2 && path[1] == ':') start = 2;  // a drive without directories
    const std::string file = path.substr(start);
    const size_t dot = file.rfind('.');
    const std::string stem = file.substr(0, dot);
    const std::string extension = dot == std::string::npos ? "" : file.substr(dot);
    return stem.substr(0, kNamePartLimit) + extension.substr(0, kNamePartLimit);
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
