#include "request_check.h"

#include <cstring>

#include "library_state.h"
#include "message_file.h"

namespace postlark {
namespace {

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n"); }

bool ListHasLineBreak(const char* const* list) {
    for (size_t i = 0; list && list[i]; ++i) {
        if (HasLineBreak(list[i])) return true;
    }
    return false;
}

}  // namespace

int CheckRequired(const MailSendData& data) {
    if (data.Version != PLK_MAIL_SEND_DATA_VERSION) return RecordError(PLK_E_WRONG_VERSION);
    if (!data.BodyFile) return RecordError(PLK_E_NO_BODY_FILE);
    if (!data.Subject) return RecordError(PLK_E_NO_SUBJECT);
    if (!data.From) return RecordError(PLK_E_NO_SENDER);
    if (!data.To || !data.To[0]) return RecordError(PLK_E_NO_RECIPIENT);
    return 0;
}

int CheckNoLineBreaks(const std::string& heloDomain, const MailSendData& data) {
    const struct {
        const char* field;
        bool broken;
    } checks[] = {
        {"HELO domain", heloDomain.find_first_of("\r\n") != std::string::npos},
        {"Subject", HasLineBreak(data.Subject)},
        {"From", HasLineBreak(data.From)},
        {"ExtendedFrom", HasLineBreak(data.ExtendedFrom)},
        {"To", ListHasLineBreak(data.To)},
        {"Cc", ListHasLineBreak(data.Cc)},
        {"Bcc", ListHasLineBreak(data.Bcc)},
        {"Tags", ListHasLineBreak(data.Tags)},
        {"ReplyTo", HasLineBreak(data.ReplyTo)},
        {"ErrorsTo", HasLineBreak(data.ErrorsTo)},
        {"Sender", HasLineBreak(data.Sender)},
        {"Boundary", HasLineBreak(data.Boundary)},
        {"AuthType", HasLineBreak(data.AuthType)},
    };
    for (const auto& check : checks) {
        if (check.broken) return RecordError(PLK_E_LINE_BREAK_IN_FIELD, check.field);
    }
    for (size_t i = 0; data.Attachments && data.Attachments[i]; ++i) {
        if (AttachmentName(data.Attachments[i]).find_first_of("\r\n") != std::string::npos) {
            return RecordError(PLK_E_LINE_BREAK_IN_FIELD, "Attachments");
        }
    }
    return 0;
}

}  // namespace postlark
