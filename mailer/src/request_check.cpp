/*
 * Checks a send request field by field, each function returning 0 or the code it recorded for the
 * first fault it meets. CheckRequired has to come first, because CheckEnvelopeAddresses reads From
 * without a null test. The optional lists may be null, which counts as empty, and otherwise end at
 * a null pointer. The header and attachment checks hand the work to the message file's own
 * functions.
 */
#include "request_check.h"

#include <strings.h>

#include <cstring>
#include <string_view>

#include "header_field.h"
#include "library_state.h"
#include "message_file.h"

namespace postlark {
namespace {

// A null text has no line break, so optional fields can be passed as they are.
bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n"); }

bool ListHasLineBreak(const char* const* list) {
    for (size_t i = 0; list && list[i]; ++i) {
        if (HasLineBreak(list[i])) return true;
    }
    return false;
}

constexpr size_t kLongestAddress = 254;

// Takes the address without its brackets. The cast to unsigned matters: where char is signed, a
// UTF-8 byte would be negative and fall under the 0x20 test, whereas here bytes from 0x80 up are
// accepted.
bool IsEnvelopeAddress(std::string_view address) {
    if (address.size() > kLongestAddress) return false;
    for (const char c : address) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u == 0x7F || c == '<' || c == '>') return false;
    }
    return true;
}

bool ListHasBadAddress(const char* const* list) {
    for (size_t i = 0; list && list[i]; ++i) {
        if (!IsEnvelopeAddress(list[i])) return true;
    }
    return false;
}

}  // namespace

// From must not be null, as it is turned into a string_view at once. The lists are tried in the
// order To, Cc, Bcc, and the error names the list, not the address in it.
int CheckEnvelopeAddresses(const MailSendData& data) {
    if (!IsEnvelopeAddress(data.From)) return RecordError(PLK_E_BAD_ADDRESS, "From");
    const struct {
        const char* field;
        const char* const* list;
    } lists[] = {{"To", data.To}, {"Cc", data.Cc}, {"Bcc", data.Bcc}};
    for (const auto& list : lists) {
        if (ListHasBadAddress(list.list)) return RecordError(PLK_E_BAD_ADDRESS, list.field);
    }
    return 0;
}

int CheckTags(const MailSendData& data) {
    for (size_t i = 0; data.Tags && data.Tags[i]; ++i) {
        const std::string_view tag = data.Tags[i];
        const size_t colon = tag.find(':');
        // The name is what stands before the first colon, so "X-Ref:a:b" is judged by "X-Ref" and
        // its value may hold more colons. Positions count from 1: a bad second tag is recorded as
        // "Tags 2".
        if (colon == std::string_view::npos || !IsValidFieldName(tag.substr(0, colon))) {
            return RecordError(PLK_E_BAD_TAG, "Tags " + std::to_string(i + 1));
        }
    }
    return 0;
}

int CheckRequired(const MailSendData& data) {
    // The version is compared before any other field is read, so a struct of another version is
    // refused without looking at its pointers.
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
    // The flags are all worked out by now; the order of the table decides which field is named
    // when several are broken.
    for (const auto& check : checks) {
        if (check.broken) return RecordError(PLK_E_LINE_BREAK_IN_FIELD, check.field);
    }
    for (size_t i = 0; data.Attachments && data.Attachments[i]; ++i) {
        // Only the name that is sent matters: a line break in a directory, as in "/a\nb/c.txt",
        // passes because the name is "c.txt".
        if (AttachmentName(data.Attachments[i]).find_first_of("\r\n") != std::string::npos) {
            return RecordError(PLK_E_LINE_BREAK_IN_FIELD, "Attachments");
        }
    }
    return 0;
}

int CheckAuthType(const MailSendData& data) {
    if (!data.AuthType) return 0;
    for (const char* known : {"LOGIN", "PLAIN", "CRAM-MD5"}) {
        if (::strcasecmp(data.AuthType, known) == 0) return 0;
    }
    return RecordError(PLK_E_BAD_AUTH_TYPE, data.AuthType);
}

// Composes the fields into a string that is then dropped. Using the composer itself keeps this
// check in step with what is later written.
int CheckHeaderFields(const MailSendData& data) {
    std::string fields;
    return ComposeHeaderFields(data, fields);
}

int CheckAttachments(const MailSendData& data) {
    for (size_t i = 0; data.Attachments && data.Attachments[i]; ++i) {
        if (int rc = CheckAttachment(data.Attachments[i])) return rc;
    }
    return 0;
}

}  // namespace postlark
