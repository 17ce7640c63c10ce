#include "command_line.h"

#include "host_domain.h"
#include "library_state.h"

namespace postlark {

bool Tokenize(std::string_view& cursor, std::string& token) {
    token.clear();
    size_t i = 0;
    while (i < cursor.size() && (cursor[i] == ' ' || cursor[i] == '\t')) ++i;
    if (i == cursor.size()) {
        cursor = cursor.substr(i);
        return false;
    }
    if (cursor[i] == '"') {
        ++i;
        while (i < cursor.size()) {
            if (cursor[i] == '"') {
                if (i + 1 < cursor.size() && cursor[i + 1] == '"') {
                    token += '"';
                    i += 2;
                    continue;
                }
                ++i;  // the closing quote
                break;
            }
            token += cursor[i++];
        }
    } else {
        while (i < cursor.size() && cursor[i] != ' ' && cursor[i] != '\t') token += cursor[i++];
    }
    cursor = cursor.substr(i);
    return true;
}

std::vector<std::string> TokenizeAll(std::string_view line) {
    std::vector<std::string> tokens;
    std::string token;
    while (Tokenize(line, token)) tokens.push_back(token);
    return tokens;
}

void AddressList::Add(const char* entry) {
    entries_.back() = entry;
    entries_.push_back(nullptr);
}

std::optional<int32_t> ParsePort(const char* text) {
    constexpr int32_t kHighestPort = 65535;
    int32_t value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return std::nullopt;
        value = value * 10 + (*c - '0');
        if (value > kHighestPort) return std::nullopt;
    }
    if (value == 0) return std::nullopt;  // no digits, or port 0
    return value;
}

int ParseArguments(int32_t count, const char* const* arguments, MailRequest& request) {
    MailSendData& data = request.data;
    request.security = CurrentTransportSecurity();
    data.Version = PLK_MAIL_SEND_DATA_VERSION;
    data.Boundary = kDefaultBoundary;
    // The program name is the HELO default only when it reads as a domain, not as a path.
    request.heloDomain = count > 0 && arguments && arguments[0] ? arguments[0] : "";
    if (!IsValidDomain(request.heloDomain)) request.heloDomain = LocalHostDomain();

    for (int32_t i = 1; i < count; ++i) {
        const char* token = arguments[i];
        if (!token) continue;
        // A loose word is most likely a value whose switch was mistyped or lost: reading on
        // would send without it.
        if (token[0] != '-') return RecordError(PLK_E_BAD_SWITCH, token);
        const char letter = token[1];
        if (letter == 'H' || letter == 'A' || letter == 'L') {
            data.Flags |= letter == 'H'   ? PLK_FLAG_HTML_BODY
                          : letter == 'A' ? PLK_FLAG_ALLOW_PLAIN_AUTH
                                          : PLK_FLAG_DECLARE_SIZE;
            continue;
        }
        static constexpr std::string_view kTakesArgument = "bsfrDXPFRESctBahupTCK";
        if (letter == '\0' || kTakesArgument.find(letter) == std::string_view::npos) {
            return RecordError(PLK_E_BAD_SWITCH, token);
        }
        if (i + 1 >= count) break;  // a switch without its argument is ignored
        const char* value = arguments[++i];
        if (!value) break;
        switch (letter) {
            case 'b': data.BodyFile = value; break;
            case 's': data.Subject = value; break;
            case 'f': data.From = value; break;
            case 'r': request.to.Add(value); break;
            case 'D': request.heloDomain = value; break;
            case 'X': request.server = value; break;
            case 'P': {
                const auto port = ParsePort(value);
                if (!port) return RecordError(PLK_E_BAD_SWITCH, std::string("-P ") + value);
                request.port = *port;
                break;
            }
            case 'F': data.ExtendedFrom = value; break;
            case 'R': data.ReplyTo = value; break;
            case 'E': data.ErrorsTo = value; break;
            case 'S': data.Sender = value; break;
            case 'c': request.cc.Add(value); break;
            case 'B': request.bcc.Add(value); break;
            case 't': request.tags.Add(value); break;
            case 'a': request.attachments.Add(value); break;
            case 'h': data.AuthType = value; break;
            case 'u': data.User = value; break;
            case 'p': data.Password = value; break;
            case 'T': {
                const auto mode = ParseSecurityMode(value);
                if (!mode) return RecordError(PLK_E_BAD_TLS_SETTING, std::string("security mode ") + value);
                request.security.mode = *mode;
                break;
            }
            case 'C': request.security.caFile = value; break;
            case 'K': {
                const auto pin = NormalizeFingerprint(value);
                if (!pin) return RecordError(PLK_E_BAD_TLS_SETTING, std::string("fingerprint ") + value);
                request.security.fingerprint = *pin;
                break;
            }
        }
    }
    data.To = request.to.Entries();
    data.Cc = request.cc.Entries();
    data.Bcc = request.bcc.Entries();
    data.Tags = request.tags.Entries();
    data.Attachments = request.attachments.Entries();

    if (!data.BodyFile) return RecordError(PLK_E_NO_BODY_FILE);
    if (!data.Subject) return RecordError(PLK_E_NO_SUBJECT);
    if (!data.From) return RecordError(PLK_E_NO_SENDER);
    if (request.to.Size() == 0) return RecordError(PLK_E_NO_RECIPIENT);
    return 0;
}

}  // namespace postlark
