#pragma once
// The message file: header, MIME layout, body and Base64 attachments, staged on disk so that
// memory use does not grow with the attachments.
#include <ctime>
#include <string>

#include "message_size.h"
#include "mime_boundary.h"
#include "postlark.h"

namespace postlark {

inline constexpr char kMailer[] = "Postlark by Corvalen";

// A new empty file, open for reading and writing, in a private directory "sndm..." (mode 0700)
// made for it in $TMPDIR or /tmp; the file is created there only if no name is in its way
// (O_EXCL, O_NOFOLLOW), mode 0600. Both are removed when this object goes.
class TempMessageFile {
public:
    TempMessageFile();
    ~TempMessageFile();
    TempMessageFile(const TempMessageFile&) = delete;
    TempMessageFile& operator=(const TempMessageFile&) = delete;
    bool Created() const { return fd_ >= 0; }
    // The file; when not created, the directory pattern that could not be made.
    const std::string& Path() const { return path_; }
    int Fd() const { return fd_; }

private:
    std::string directory_;
    std::string path_;
    int fd_ = -1;
    int slot_ = -1;  // where a signal handler finds the paths; -1: none
};

// Deletes the files of the sends in progress and their directories, if any; safe to call from a
// signal handler.
void RemoveActiveMessageFile();

bool IsMultipart(const MailSendData& data);

// Appends the header fields the request's values make (From to X-Auth, without Date and
// Message-ID); 0, or -31 recorded with the field's name when one cannot be written within the
// line limit even encoded.
int ComposeHeaderFields(const MailSendData& data, std::string& out);

// Returns 0, or -4 (message file) / -5 (body file) / -30 (attachment) / -31 (header value)
// recorded. The Message-ID names the domain (the HELO domain; the host's own name when that is
// not a domain). A multipart message gets a boundary of the data's Boundary (a readable start)
// and a random part drawn for it, drawn again when the message happens to contain it.
int ComposeMessage(const std::string& path, const MailSendData& data, const std::string& messageIdDomain = "",
                   const BoundaryRandom& random = SystemBoundaryRandom);
// The same into the staged file, which stays open, with the size the message has on the wire.
int ComposeMessage(const TempMessageFile& file, const MailSendData& data, const std::string& messageIdDomain,
                   MessageSize& size);

// The size of the message ComposeMessage would write, with attachment i taken as attachmentSizes[i]
// bytes (its file is not read; its name counts). The body file is read. 0, or the failure recorded
// as ComposeMessage records it.
int MeasureMessage(const MailSendData& data, const std::string& messageIdDomain, const uint64_t* attachmentSizes,
                   MessageSize& size);

// "Mon, 05 Mar 2007 14:08:09 +0100" in English whatever the locale.
std::string FormatDate(std::time_t now);
std::string FormatDate();

// 0 when the attachment can be opened for reading and is no directory; else -30 recorded with
// "<path>: <reason>".
int CheckAttachment(const char* path);

// The name an attachment is sent under: the path's last component after '/', whole.
std::string AttachmentName(const std::string& path);

}  // namespace postlark
