#pragma once
// The request as a command line of switches: tokenizer and switch parsing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "postlark.h"
#include "transport_security.h"

namespace postlark {

inline constexpr char kDefaultBoundary[] = "----=_NextPart_000_00BF_01BF610E.1038FD70";

// Next token from the cursor, which then stands right after it; false when none is left.
bool Tokenize(std::string_view& cursor, std::string& token);
std::vector<std::string> TokenizeAll(std::string_view line);

// A list of pointers into the caller's tokens, always ended by a null pointer. It takes as
// many entries as it is given: dropping one would send the mail without it.
class AddressList {
public:
    AddressList() { entries_.push_back(nullptr); }
    void Add(const char* entry);
    const char* const* Entries() const { return entries_.data(); }
    size_t Size() const { return entries_.size() - 1; }

private:
    std::vector<const char*> entries_;
};

struct MailRequest {
    std::string server = "localhost";
    int32_t port = 25;
    std::string heloDomain;
    MailSendData data{};
    TransportSecurity security;  // starts as PLK_SetTransportSecurity left it
    AddressList to, cc, bcc, tags, attachments;
};

// Fills the request from the switches; 0, -12 for an unknown switch, a word that is neither a
// switch nor a switch's value, or a port that is not one, -26 for a security mode or
// fingerprint that cannot be read, or -7..-10 for a missing one.
int ParseArguments(int32_t count, const char* const* arguments, MailRequest& request);

// The -P switch's port: decimal digits only, 1 to 65535; nullopt for anything else (a port
// taken modulo 65536 would connect somewhere the caller did not name).
std::optional<int32_t> ParsePort(const char* text);

}  // namespace postlark
