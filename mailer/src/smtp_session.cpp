#include "smtp_session.h"

#include <cstdio>

#include "library_state.h"
#include "message_file.h"
#include "smtp_auth.h"
#include "smtp_reply.h"

namespace postlark {
namespace {

// A connection that failed or timed out is closed at once: waiting for its drain, or for a
// QUIT answer, would only add the limit again.
void CloseReader(std::unique_ptr<LineReader> reader) {
    if (reader->Broken()) CloseAbruptly(reader->TakeConnection());
    else CloseGracefully(reader->TakeConnection(), CurrentTimeLimits().closeMs);
}

// Reads the next line with its line feed. The composer keeps every line within the limit, so
// no line is ever cut into two.
bool ReadMessageLine(std::FILE* in, std::string& line) {
    line.clear();
    int c;
    while ((c = std::getc(in)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') break;
    }
    return !line.empty();
}

// Sends the message file's lines with CR LF line ends and dot-stuffing.
int SendMessageFile(LineReader& reader, const std::string& path) {
    std::FILE* in = std::fopen(path.c_str(), "re");
    if (!in) return RecordError(PLK_E_FILE_OPEN, path);
    std::setvbuf(in, nullptr, _IOFBF, 1 << 16);
    const int32_t limit = CurrentTimeLimits().operationMs;
    std::string piece;
    std::string line;
    int result = 0;
    while (ReadMessageLine(in, piece)) {
        if (piece.back() == '\n') piece.pop_back();
        line.clear();
        if (!piece.empty() && piece[0] == '.') line += '.';
        line += piece;
        if (SendLine(reader, line, limit) < 0) {
            result = LastError();
            break;
        }
    }
    // A message file that cannot be read through must not end in "." as if it were whole.
    if (result == 0 && std::ferror(in)) result = RecordError(PLK_E_FILE_OPEN, path);
    std::fclose(in);
    return result;
}

std::string Command(const char* format, const char* argument) {
    std::string command(format);
    command.replace(command.find("%s"), 2, argument);
    return command;
}

}  // namespace

std::unique_ptr<LineReader> OpenSession(const std::string& server, int32_t port, const std::string& heloDomain,
                                        const MailSendData& data) {
    in_addr address{};
    if (!ResolveServer(server, address)) return nullptr;
    Socket socket;
    if (!CreateTcpSocket(socket)) return nullptr;
    if (ConnectWithTimeout(socket, address, port, CurrentTimeLimits().operationMs) != 0) return nullptr;
    auto reader = std::make_unique<LineReader>(std::move(socket));

    std::string text;
    const int greeting = ReadReply(*reader, text, kSessionReplyCapacity);
    if (greeting < kPositive.low || greeting > kPositive.high) {
        CloseReader(std::move(reader));
        Judge(greeting, text, kPositive);
        return nullptr;
    }
    const int hello =
        SendCommand(*reader, Command(data.AuthType ? "EHLO %s" : "HELO %s", heloDomain.c_str()), text,
                    kSessionReplyCapacity);
    if (hello < kPositive.low || hello > kPositive.high) {
        QuitSession(std::move(reader));
        Judge(hello, text, kPositive);  // this -3 outranks whatever the QUIT gave
        return nullptr;
    }
    if (Authenticate(*reader, data) < 0) {
        QuitSession(std::move(reader));
        return nullptr;
    }
    return reader;
}

int SendTransaction(LineReader& reader, const MailSendData& data, const std::string& heloDomain) {
    TempMessageFile message;  // deleted on every path
    if (!message.Created()) return RecordError(PLK_E_FILE_CREATE, message.Path());
    if (int rc = ComposeMessage(message.Path(), data, heloDomain)) return rc;

    if (int rc = Exchange(reader, Command("MAIL FROM:<%s>", data.From), kPositive, kSessionReplyCapacity)) {
        return rc;
    }
    for (const char* const* list : {data.To, data.Cc, data.Bcc}) {
        for (size_t i = 0; list && list[i]; ++i) {
            if (int rc = Exchange(reader, Command("RCPT TO:<%s>", list[i]), kPositive, kSessionReplyCapacity)) {
                return rc;
            }
        }
    }
    if (int rc = Exchange(reader, "DATA", kIntermediate, kSessionReplyCapacity)) return rc;
    if (int rc = SendMessageFile(reader, message.Path())) return rc;
    return Exchange(reader, ".", kPositive, kSessionReplyCapacity);
}

int QuitSession(std::unique_ptr<LineReader> reader) {
    if (reader->Broken()) {
        CloseReader(std::move(reader));
        return LastError();
    }
    std::string text;
    const int code = SendCommand(*reader, "QUIT", text, kSessionReplyCapacity);
    CloseReader(std::move(reader));
    return Judge(code, text, kPositive);
}

}  // namespace postlark
