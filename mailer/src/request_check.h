#pragma once
// Checks of a request before anything touches the network.
#include <string>

#include "postlark.h"

namespace postlark {

// The required fields, in order: -6, -7, -8, -9, -10 recorded; 0 when complete.
int CheckRequired(const MailSendData& data);

// A CR or LF in a value that becomes part of a command or header line would let it add
// commands or headers of its own: -19 recorded with the name of the field; 0 when clean.
int CheckNoLineBreaks(const std::string& heloDomain, const MailSendData& data);

// MAIL FROM and RCPT TO carry the address between one pair of brackets: an address with a
// bracket, white space or a control character would add parameters or break the path. Also
// refused: addresses beyond the 254 bytes a path can hold. -21 recorded with the field name.
int CheckEnvelopeAddresses(const MailSendData& data);

// Every tag must be "Name:value" with a valid field name, or it could end the header (an empty
// tag is the empty line) or turn into body text: -22 recorded with the tag's position.
int CheckTags(const MailSendData& data);

// A login type this library does not know (a typo such as "PLIAN") must not turn into a send
// without login: -32 recorded with the type. Null means no login; LOGIN, PLAIN and CRAM-MD5
// are known, in any case.
int CheckAuthType(const MailSendData& data);

// Every header field the values make must fit within the line limit, encoded if need be, before
// the server hears a word: -31 recorded with the field's name.
int CheckHeaderFields(const MailSendData& data);

// A missing or unreadable attachment (a typo, no permission, a directory) fails the send before
// it starts instead of leaving the message without it: -30 recorded with the file and reason.
int CheckAttachments(const MailSendData& data);

}  // namespace postlark
