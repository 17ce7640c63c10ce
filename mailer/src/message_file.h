#pragma once
// The message file: header, MIME layout, body and Base64 attachments, staged on disk so that
// memory use does not grow with the attachments.
#include <ctime>
#include <string>

#include "postlark.h"

namespace postlark {

inline constexpr char kMailer[] = "Postlark by Corvalen";

// A new empty file "sndm..." (mode 0600) in $TMPDIR or /tmp, deleted when this object goes.
class TempMessageFile {
public:
    TempMessageFile();
    ~TempMessageFile();
    TempMessageFile(const TempMessageFile&) = delete;
    TempMessageFile& operator=(const TempMessageFile&) = delete;
    bool Created() const { return created_; }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    bool created_ = false;
    int slot_ = -1;  // where a signal handler finds the path; -1: none
};

// Deletes the files of the sends in progress, if any; safe to call from a signal handler.
void RemoveActiveMessageFile();

bool IsMultipart(const MailSendData& data);

// Appends the header fields the request's values make (From to X-Auth, without Date and
// Message-ID); 0, or -31 recorded with the field's name when one cannot be written within the
// line limit even encoded.
int ComposeHeaderFields(const MailSendData& data, std::string& out);

// Returns 0, or -4 (message file) / -5 (body file) / -30 (attachment) / -31 (header value)
// recorded. The Message-ID names the domain (the HELO domain; the host's own name when that is
// not a domain).
int ComposeMessage(const std::string& path, const MailSendData& data, const std::string& messageIdDomain = "");

// "Mon, 05 Mar 2007 14:08:09 +0100" in English whatever the locale.
std::string FormatDate(std::time_t now);
std::string FormatDate();

// 0 when the attachment can be opened for reading and is no directory; else -30 recorded with
// "<path>: <reason>".
int CheckAttachment(const char* path);

// The name an attachment is sent under: the path's last component after '/', whole.
std::string AttachmentName(const std::string& path);

}  // namespace postlark
