/*
 * Logs in to an SMTP server with the mechanism the caller chose. Authenticate runs the checks that
 * need no traffic, then calls the mechanism's function from a table; that function sends its lines
 * through Step, which sorts each reply into success, a refused login or another failure. Refusals
 * pass through Refuse, which records the error and leaves the same detail for the caller.
 */
#include "smtp_auth.h"

#include <strings.h>

#include <algorithm>
#include <string>

#include "base64.h"
#include "ehlo_reply.h"
#include "hmac_md5.h"
#include "library_state.h"
#include "smtp_reply.h"

namespace postlark {
namespace {

// A challenge is hashed as the server sent it, however long: a cut one would fail the login.
constexpr size_t kPlainBuffer = kSessionReplyCapacity;
constexpr size_t kLoginBuffer = kSessionReplyCapacity;
constexpr size_t kCramBuffer = kSessionReplyCapacity;

// The replies that refuse the credentials themselves: a caller that retries with the same ones
// only risks locking the account.
bool RefusesLogin(int code) { return code == 535 || code == 534 || code == 454; }

// Leaves the detail in two places, since a later command may record an error of its own over this
// one.
int Refuse(int code, const std::string& detail, std::string& refusal) {
    refusal = detail;
    return RecordError(code, detail);
}

// One step of an AUTH exchange: like Exchange, but a refused login is -29 with the reply.
int Step(LineReader& reader, std::string_view line, ReplyClass expected, size_t capacity, std::string& refusal,
         std::string* replyText = nullptr) {
    // The refusal codes are tested before Judge sees the reply; otherwise a 535 would come back as
    // an ordinary unexpected reply instead of PLK_E_AUTH_REFUSED. Failures that Judge reports
    // leave refusal untouched.
    std::string text;
    const int code = SendCommand(reader, line, text, capacity);
    if (replyText) *replyText = text;
    if (RefusesLogin(code)) return Refuse(PLK_E_AUTH_REFUSED, text, refusal);
    return Judge(code, text, expected);
}

// The message is an empty authorization identity, the user and the password, separated by NUL
// bytes. User "ann" with password "pw" makes 1 + 3 + 1 + 2 = 7 bytes. The NULs are appended as
// characters, because appending the literal "\0" would add nothing.
int AuthPlain(LineReader& reader, const std::string& user, const std::string& password, std::string& refusal) {
    std::string message;
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    return Step(reader, "AUTH PLAIN " + Base64Encode(message), kPositive, kPlainBuffer, refusal);
}

// The user and the password each answer one intermediate reply, in that order. The text of the
// server's prompts is not looked at.
int AuthLogin(LineReader& reader, const std::string& user, const std::string& password, std::string& refusal) {
    if (int rc = Step(reader, "AUTH LOGIN", kIntermediate, kLoginBuffer, refusal)) return rc;
    if (int rc = Step(reader, Base64Encode(user), kIntermediate, kLoginBuffer, refusal)) return rc;
    return Step(reader, Base64Encode(password), kPositive, kLoginBuffer, refusal);
}

int AuthCramMd5(LineReader& reader, const std::string& user, const std::string& secret, std::string& refusal) {
    std::string reply;
    if (int rc = Step(reader, "AUTH CRAM-MD5", kIntermediate, kCramBuffer, refusal, &reply)) return rc;
    std::string challenge;
    // The challenge follows the code and one separator: in "334 PDE=" it starts at index 4. A
    // reply without that much, or one that does not decode, ends the exchange before anything
    // derived from the password is sent.
    if (reply.size() <= 3 ||
        !Base64Decode(std::string_view(reply).substr(std::min<size_t>(4, reply.size())), challenge)) {
        return RecordError(PLK_E_SERVER_ERROR, reply);
    }
    // The password is the HMAC key and the decoded challenge the text, so the password itself
    // never goes over the wire here.
    const std::string response = user + " " + HmacMd5Hex(secret, challenge);
    return Step(reader, Base64Encode(response), kPositive, kCramBuffer, refusal);
}

using Mechanism = int (*)(LineReader&, const std::string& user, const std::string& password, std::string& refusal);

struct MechanismEntry {
    const char* name;
    Mechanism run;
};

// Names are matched without regard to case, and the spelling here is the one used in error
// details. A new mechanism needs a row here and a function of the same signature.
constexpr MechanismEntry kMechanisms[] = {
    {"LOGIN", AuthLogin},
    {"PLAIN", AuthPlain},
    {"CRAM-MD5", AuthCramMd5},
};

// Empty when the reply offers the mechanism, else why not, naming what it does offer.
std::string NotOffered(const std::string& ehloReply, const char* mechanism) {
    const auto offered = AuthMechanisms(ehloReply);
    if (!offered) return std::string(mechanism) + " asked; the server offers no AUTH";
    for (const auto& name : *offered) {
        if (::strcasecmp(name.c_str(), mechanism) == 0) return {};
    }
    std::string list;
    for (const auto& name : *offered) list += " " + name;
    return std::string(mechanism) + " asked; the server offers AUTH" + list;
}

}  // namespace

// These are the codes given to Refuse, so a new one there belongs here too. The code is the
// reliable sign of a refusal, not the text, which is empty for PLK_E_NO_AUTH_INFO.
bool IsLoginRefusal(int code) {
    return code == PLK_E_NO_AUTH_INFO || code == PLK_E_AUTH_NEEDS_TLS || code == PLK_E_AUTH_NOT_OFFERED ||
           code == PLK_E_AUTH_REFUSED;
}

int Authenticate(LineReader& reader, const MailSendData& data, const std::string& ehloReply, std::string& refusal) {
    // Cleared first, so that a detail from an earlier attempt cannot be taken for this one's.
    refusal.clear();
    if (!data.AuthType) return 0;
    const auto mechanism = std::find_if(std::begin(kMechanisms), std::end(kMechanisms), [&](const MechanismEntry& m) {
        return ::strcasecmp(data.AuthType, m.name) == 0;
    });
    if (mechanism == std::end(kMechanisms)) return 0;  // an unknown type still asked for EHLO, but no login
    if (!data.User || !data.Password) return Refuse(PLK_E_NO_AUTH_INFO, {}, refusal);
    // Tested before the mechanism runs and for CRAM-MD5 as well; the flag lifts the rule for all
    // three.
    if (!reader.Link().Secured() && (data.Flags & PLK_FLAG_ALLOW_PLAIN_AUTH) == 0) {
        return Refuse(PLK_E_AUTH_NEEDS_TLS, std::string(mechanism->name) + " on a connection without TLS", refusal);
    }
    if (const std::string why = NotOffered(ehloReply, mechanism->name); !why.empty()) {
        return Refuse(PLK_E_AUTH_NOT_OFFERED, why, refusal);
    }
    return mechanism->run(reader, data.User, data.Password, refusal);
}

}  // namespace postlark
