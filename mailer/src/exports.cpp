// The library's exported C interface.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "command_line.h"
#include "library_state.h"
#include "message_file.h"
#include "postlark.h"
#include "request_check.h"
#include "smtp_session.h"

using namespace postlark;

namespace {

constexpr size_t kMessageBuffer = 4096;
constexpr size_t kContentsNameUnits = 255;

int32_t SendMail(const char* server, int32_t port, const char* heloDomain, const MailSendData* data,
                 const TransportSecurity& security) {
    static const MailSendData kEmpty{};
    const MailSendData& request = data ? *data : kEmpty;
    if (int rc = CheckRequired(request)) return rc;
    const std::string helo = heloDomain ? heloDomain : "";
    if (int rc = CheckNoLineBreaks(helo, request)) return rc;
    if (int rc = CheckEnvelopeAddresses(request)) return rc;
    if (int rc = CheckTags(request)) return rc;

    auto reader = OpenSession(server ? server : "", port, helo, request, security);
    if (!reader) return LastError();
    const int result = SendTransaction(*reader, request, helo);
    QuitSession(std::move(reader));
    return result;
}

int32_t TestConnection(const char* server, int32_t port, const char* heloDomain, const char* authType, const char* user,
                       const char* password) {
    MailSendData login{};
    login.AuthType = authType;
    login.User = user;
    login.Password = password;
    const std::string helo = heloDomain ? heloDomain : "";
    if (int rc = CheckNoLineBreaks(helo, login)) return rc;
    auto reader = OpenSession(server ? server : "", port, helo, login, CurrentTransportSecurity());
    if (!reader) return LastError();
    return QuitSession(std::move(reader));
}

}  // namespace

extern "C" {

PLK_API int32_t PLK_Initialize(void) {
    // POSIX sockets need no start-up; sends use MSG_NOSIGNAL so a closed peer raises no SIGPIPE.
    ++InitializationCount();
    return 0;
}

PLK_API int32_t PLK_Cleaup(void) {
    int32_t& count = InitializationCount();
    if (count > 0 && --count == 0) ClearErrorDetails();
    return 0;
}

PLK_API int32_t PLK_GetErrorMessage(int32_t code, char* buffer, int32_t length) {
    const ErrorRow* row = FindErrorRow(code);
    if (!row) return RecordError(PLK_E_INVALID_CODE);
    if (!buffer || length < 1) return 0;
    char text[kMessageBuffer];
    std::snprintf(text, sizeof text, "Error code    = %d\nError message = \"%s\"\nError info    = \"%s\"\n", code,
                  row->message, ErrorDetail(code).c_str());
    const size_t copy = std::min(static_cast<size_t>(length), std::strlen(text) + 1);
    std::memcpy(buffer, text, copy);
    buffer[length - 1] = '\0';
    return 0;
}

PLK_API int32_t PLK_SetContentsFilenameU(const char16_t* name) {
    std::u16string stored;
    for (size_t i = 0; name && name[i] && i < kContentsNameUnits; ++i) stored += name[i];
    SetContentsFileName(stored);
    return 0;
}

PLK_API int32_t PLK_SendMail(const char* server, int32_t port, const char* heloDomain, const MailSendData* data) {
    try {
        return SendMail(server, port, heloDomain, data, CurrentTransportSecurity());
    } catch (const std::bad_alloc&) {
        return RecordError(PLK_E_NO_MEMORY);
    }
}

PLK_API int32_t PLK_SetArguments(int32_t count, const char* const* arguments) {
    try {
        MailRequest request;
        if (int rc = ParseArguments(count, arguments, request)) return rc;
        const int32_t rc =
            SendMail(request.server.c_str(), request.port, request.heloDomain.c_str(), &request.data, request.security);
        return rc < 0 ? LastError() : 0;
    } catch (const std::bad_alloc&) {
        return RecordError(PLK_E_NO_MEMORY);
    }
}

PLK_API int32_t PLK_SendMailEx(const char* commandLine) {
    try {
        const std::vector<std::string> tokens = TokenizeAll(commandLine ? commandLine : "");
        std::vector<const char*> arguments;
        arguments.reserve(tokens.size() + 1);
        for (const auto& token : tokens) arguments.push_back(token.c_str());
        arguments.push_back(nullptr);
        return PLK_SetArguments(static_cast<int32_t>(tokens.size()), arguments.data());
    } catch (const std::bad_alloc&) {
        return RecordError(PLK_E_NO_MEMORY);
    }
}

PLK_API int32_t PLK_SetTransportSecurity(int32_t mode, const char* caFile, const char* fingerprint) {
    try {
        if (!IsSecurityMode(mode)) return RecordError(PLK_E_BAD_TLS_SETTING, "security mode " + std::to_string(mode));
        const auto pin = NormalizeFingerprint(fingerprint);
        if (!pin) return RecordError(PLK_E_BAD_TLS_SETTING, std::string("fingerprint ") + fingerprint);
        SetTransportSecurity(TransportSecurity{mode, caFile ? caFile : "", *pin});
        return 0;
    } catch (const std::bad_alloc&) {
        return RecordError(PLK_E_NO_MEMORY);
    }
}

PLK_API int32_t PLK_TestConnection(const char* server, int32_t port, const char* heloDomain, const char* authType,
                                   const char* user, const char* password) {
    try {
        return TestConnection(server, port, heloDomain, authType, user, password);
    } catch (const std::bad_alloc&) {
        return RecordError(PLK_E_NO_MEMORY);
    }
}

PLK_API int32_t PLK_SetTimeoutsForTesting(int32_t operationMilliseconds, int32_t closeMilliseconds) {
    SetTimeLimits(operationMilliseconds, closeMilliseconds);
    return 0;
}

PLK_API int32_t PLK_RemoveMessageFile(void) {
    RemoveActiveMessageFile();
    return 0;
}

PLK_API int32_t PLK_SetCancelCheck(PLK_CancelCheck check, void* context) {
    SetCancelCheck(check, context);
    return 0;
}

}  // extern "C"
