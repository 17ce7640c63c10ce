#include "smtp_auth.h"

#include <strings.h>

#include <string>

#include "base64.h"
#include "hmac_md5.h"
#include "library_state.h"
#include "smtp_reply.h"

namespace postlark {
namespace {

constexpr size_t kPlainBuffer = 2048;
constexpr size_t kLoginBuffer = 1024;
constexpr size_t kCramBuffer = 1024;

int AuthPlain(LineReader& reader, const std::string& user, const std::string& password) {
    std::string message;
    message += '\0';
    message += user;
    message += '\0';
    message += password;
    return Exchange(reader, "AUTH PLAIN " + Base64Encode(message), kPositive, kPlainBuffer);
}

int AuthLogin(LineReader& reader, const std::string& user, const std::string& password) {
    if (int rc = Exchange(reader, "AUTH LOGIN", kIntermediate, kLoginBuffer)) return rc;
    if (int rc = Exchange(reader, Base64Encode(user), kIntermediate, kLoginBuffer)) return rc;
    return Exchange(reader, Base64Encode(password), kPositive, kLoginBuffer);
}

int AuthCramMd5(LineReader& reader, const std::string& user, const std::string& secret) {
    std::string reply;
    if (int rc = Exchange(reader, "AUTH CRAM-MD5", kIntermediate, kCramBuffer, &reply)) return rc;
    std::string challenge;
    if (reply.size() <= 3 ||
        !Base64Decode(std::string_view(reply).substr(std::min<size_t>(4, reply.size())), challenge)) {
        return RecordError(PLK_E_SERVER_ERROR, reply);
    }
    const std::string response = user + " " + HmacMd5Hex(secret, challenge);
    return Exchange(reader, Base64Encode(response), kPositive, kCramBuffer);
}

using Mechanism = int (*)(LineReader&, const std::string&, const std::string&);

struct MechanismEntry {
    const char* name;
    Mechanism run;
};

constexpr MechanismEntry kMechanisms[] = {
    {"login", AuthLogin},
    {"plain", AuthPlain},
    {"cram-md5", AuthCramMd5},
};

}  // namespace

int Authenticate(LineReader& reader, const MailSendData& data) {
    if (!data.AuthType) return 0;
    for (const auto& mechanism : kMechanisms) {
        if (::strcasecmp(data.AuthType, mechanism.name) != 0) continue;
        if (!data.User || !data.Password) return RecordError(PLK_E_NO_AUTH_INFO);
        return mechanism.run(reader, data.User, data.Password);
    }
    return 0;  // an unknown type still asked for EHLO, but no login
}

}  // namespace postlark
